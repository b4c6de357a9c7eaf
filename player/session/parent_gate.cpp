/*
 * Implements the gate as a small state machine. press starts a hold, holdReached turns a long
 * enough hold into Asking, and answer checks the PIN against the salted record and counts wrong
 * tries. A lockout is only a future time in m_lockedUntil that every step compares with now.
 */
#include "player/session/parent_gate.h"

#include "signing/password_hash.h"

#include <utility>

namespace tv {

ParentGate::ParentGate(QString pinRecord) : m_pinRecord(std::move(pinRecord)) {}

bool ParentGate::isLocked(TimePoint now) const
{
    return now < m_lockedUntil;
}

ParentGate::State ParentGate::state(TimePoint now) const
{
    return isLocked(now) ? State::Locked : m_state;
}

void ParentGate::press(TimePoint now)
{
    // A press while asking is ignored, so it cannot restart the hold under the open prompt.
    if (isLocked(now) || m_state == State::Asking)
        return;
    m_state = State::Holding;
    m_pressedAt = now;
}

void ParentGate::release()
{
    if (m_state == State::Holding)
        m_state = State::Idle;
}

bool ParentGate::holdReached(TimePoint now)
{
    if (m_state != State::Holding || isLocked(now) || now - m_pressedAt < kHold)
        return false;
    m_state = State::Asking;
    return true;
}

ParentGate::Answer ParentGate::answer(const QString &pin, TimePoint now)
{
    if (m_state != State::Asking || isLocked(now))
        return Answer::NotAsked;
    // Every answer ends the asking, right or wrong, so each PIN needs a new hold.
    m_state = State::Idle;
    if (passwordMatches(m_pinRecord, pin)) {
        m_wrongPins = 0;
        return Answer::Open;
    }
    // For example, with kWrongPinsToLock at 3 the first two wrong PINs return Wrong, and the third
    // resets the count and locks until now plus 60 s.
    if (++m_wrongPins < kWrongPinsToLock)
        return Answer::Wrong;
    m_wrongPins = 0;
    m_lockedUntil = now + kLockout;
    return Answer::LockedOut;
}

void ParentGate::cancel()
{
    if (m_state == State::Asking)
        m_state = State::Idle;
}

std::chrono::milliseconds ParentGate::lockRemaining(TimePoint now) const
{
    if (!isLocked(now))
        return std::chrono::milliseconds::zero();
    // Rounded up, so 0.4 ms left reads as 1 ms and never as zero while locked.
    return std::chrono::ceil<std::chrono::milliseconds>(m_lockedUntil - now);
}

} // namespace tv
