#pragma once

#include <QString>

#include <chrono>

namespace tv {

// The parent gate of child mode, as a value: a press held on a guarded button for three
// seconds asks for the parent PIN; the right PIN opens the gate (the button then acts), a
// wrong one does nothing, and the third wrong one in a row locks the gate for a minute.
// Times come from the caller (a monotonic clock), so the gate never waits by itself.
class ParentGate
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::chrono::milliseconds kHold{3000};
    static constexpr int kWrongPinsToLock = 3;
    static constexpr std::chrono::milliseconds kLockout{60000};

    enum class State { Idle, Holding, Asking, Locked };
    enum class Answer { Open, Wrong, LockedOut, NotAsked };

    // pinRecord: the salted record of the parent PIN (signing/password_hash.h).
    explicit ParentGate(QString pinRecord = {});

    State state(TimePoint now) const;

    // The guarded button was pressed: the hold starts, unless the gate is locked or asking.
    void press(TimePoint now);
    // The button was let go (or the pointer left it): a hold not yet long enough ends.
    void release();
    // Whether the hold has reached kHold; it then asks for the PIN (once per hold).
    bool holdReached(TimePoint now);
    // The PIN typed while asking. Open: the button's action runs. Wrong and LockedOut: nothing
    // runs; LockedOut when this wrong PIN locked the gate.
    Answer answer(const QString &pin, TimePoint now);
    // The prompt was dismissed without a PIN.
    void cancel();

    // How long the gate stays locked from now on (zero when it is not locked).
    std::chrono::milliseconds lockRemaining(TimePoint now) const;
    // Wrong PINs in a row since the last right one or the last lockout.
    int wrongPins() const { return m_wrongPins; }

private:
    bool isLocked(TimePoint now) const;

    QString m_pinRecord;
    State m_state = State::Idle; // Idle, Holding or Asking; Locked is told by m_lockedUntil
    TimePoint m_pressedAt{};
    TimePoint m_lockedUntil{};
    int m_wrongPins = 0;
};

} // namespace tv
