// The parent gate as a value: holds, PINs and the lockout, on times the test gives.
#include "player/session/parent_gate.h"

#include "signing/password_hash.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace {

using tv::ParentGate;
using Answer = ParentGate::Answer;
using State = ParentGate::State;
using namespace std::chrono_literals;

// The PIN the shared record is made from; every other PIN in the stories is wrong, including
// "24680", which only adds a digit.
constexpr auto kRightPin = "2468";

// One thing that happens to the gate at a time (milliseconds after the start), and what
// follows from it.
struct Press {};
struct Release {};
struct Hold { bool asks; };          // the hold is looked at: does the gate now ask?
// Pin hands the text to the gate and checks the answer it returns; Press, Release and Cancel only
// call the matching gate method.
struct Pin { const char *pin; Answer answer; };
struct Cancel {};
using Action = std::variant<Press, Release, Hold, Pin, Cancel>;

// After the action runs at atMs, the gate must report the state after at that same time.
struct Step
{
    int atMs;
    Action action;
    State after;
};

// Each story runs on a fresh gate made from the shared record.
struct Story
{
    const char *name;
    std::vector<Step> steps;
};

// The same question of a hold three seconds long, asked at a time.
std::vector<Step> heldToAsk(int atMs)
{
    // Looking at exactly 3000 ms must make the gate ask, so the hold counts as reached on its
    // bound; the first story shows 2999 ms does not.
    return {{atMs, Press{}, State::Holding}, {atMs + 3000, Hold{true}, State::Asking}};
}

// Joins the parts in order so that stories can be built from heldToAsk pieces.
std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ParentGateTest : public ::testing::Test
{
protected:
    // The record for kRightPin is made once and shared by every test of the fixture through the
    // static member.
    static void SetUpTestSuite()
    {
        const tv::Result<QString> made = tv::passwordRecord(QString::fromLatin1(kRightPin));
        ASSERT_TRUE(made);
        record = *made;
    }
    static QString record;
};

QString ParentGateTest::record;

TEST_F(ParentGateTest, Stories)
{
    // In the lockout story the third wrong PIN locks the gate at 11000. A press does not leave
    // Locked, 70999 is still locked and 71000 is Idle, so the lock lasts 60000 ms and ends on its
    // bound. The dismissed-prompt story shows a cancel is not counted: two wrong PINs follow it,
    // and then the right one still opens.
    const Story stories[] = {
        {"a hold shorter than three seconds does nothing",
         {{0, Press{}, State::Holding},
          {2999, Hold{false}, State::Holding},
          {2999, Release{}, State::Idle},
          {10000, Hold{false}, State::Idle}}},
        {"a click does nothing",
         {{0, Press{}, State::Holding}, {80, Release{}, State::Idle}, {5000, Hold{false}, State::Idle}}},
        {"three seconds held ask once; the right PIN opens",
         concat({heldToAsk(0),
                 {{3100, Hold{false}, State::Asking},
                  {3500, Release{}, State::Asking},
                  {4000, Pin{kRightPin, Answer::Open}, State::Idle}}})},
        {"a wrong PIN does nothing; the right one still opens",
         concat({heldToAsk(0), {{4000, Pin{"1357", Answer::Wrong}, State::Idle}},
                 heldToAsk(5000), {{9000, Pin{kRightPin, Answer::Open}, State::Idle}}})},
        {"a PIN is only taken when asked",
         {{0, Pin{kRightPin, Answer::NotAsked}, State::Idle},
          {10, Press{}, State::Holding},
          {20, Pin{kRightPin, Answer::NotAsked}, State::Holding}}},
        {"a dismissed prompt is no wrong PIN",
         concat({heldToAsk(0), {{4000, Cancel{}, State::Idle}},
                 heldToAsk(5000), {{9000, Pin{"0000", Answer::Wrong}, State::Idle}},
                 heldToAsk(10000), {{14000, Pin{"0000", Answer::Wrong}, State::Idle}},
                 heldToAsk(15000), {{19000, Pin{kRightPin, Answer::Open}, State::Idle}}})},
        {"three wrong PINs lock the gate for a minute, then it opens again",
         concat({heldToAsk(0), {{3500, Pin{"1111", Answer::Wrong}, State::Idle}},
                 heldToAsk(4000), {{7500, Pin{"", Answer::Wrong}, State::Idle}},
                 heldToAsk(8000), {{11000, Pin{"24680", Answer::LockedOut}, State::Locked}},
                 {{11001, Press{}, State::Locked},
                  {20000, Hold{false}, State::Locked},
                  {70999, Press{}, State::Locked},
                  {70999, Hold{false}, State::Locked},
                  {71000, Hold{false}, State::Idle}},
                 heldToAsk(71000), {{75000, Pin{kRightPin, Answer::Open}, State::Idle}}})},
        {"after a lockout the count starts again",
         concat({heldToAsk(0), {{3000, Pin{"1", Answer::Wrong}, State::Idle}},
                 heldToAsk(3000), {{6000, Pin{"2", Answer::Wrong}, State::Idle}},
                 heldToAsk(6000), {{9000, Pin{"3", Answer::LockedOut}, State::Locked}},
                 heldToAsk(69000), {{72000, Pin{"4", Answer::Wrong}, State::Idle}},
                 heldToAsk(72000), {{75000, Pin{"5", Answer::Wrong}, State::Idle}}})},
        {"the right PIN starts the count again",
         concat({heldToAsk(0), {{3000, Pin{"1", Answer::Wrong}, State::Idle}},
                 heldToAsk(3000), {{6000, Pin{"2", Answer::Wrong}, State::Idle}},
                 heldToAsk(6000), {{9000, Pin{kRightPin, Answer::Open}, State::Idle}},
                 heldToAsk(9000), {{12000, Pin{"3", Answer::Wrong}, State::Idle}},
                 heldToAsk(12000), {{15000, Pin{"4", Answer::Wrong}, State::Idle}}})},
    };

    for (const Story &story : stories) {
        SCOPED_TRACE(story.name);
        ParentGate gate(record);
        // Every time given to the gate is an offset from a default-constructed time point, so the
        // stories do not depend on when they run.
        const ParentGate::TimePoint start{};
        for (const Step &step : story.steps) {
            const ParentGate::TimePoint now = start + std::chrono::milliseconds(step.atMs);
            // Together with the story trace, a failure message names both the story and the step
            // time.
            SCOPED_TRACE(step.atMs);
            // if constexpr picks the branch for each alternative at compile time; the final else
            // covers Cancel.
            std::visit(
                [&](const auto &a) {
                    using A = std::decay_t<decltype(a)>;
                    if constexpr (std::is_same_v<A, Press>)
                        gate.press(now);
                    else if constexpr (std::is_same_v<A, Release>)
                        gate.release();
                    else if constexpr (std::is_same_v<A, Hold>)
                        EXPECT_EQ(gate.holdReached(now), a.asks);
                    else if constexpr (std::is_same_v<A, Pin>)
                        EXPECT_EQ(gate.answer(QString::fromLatin1(a.pin), now), a.answer);
                    else
                        gate.cancel();
                },
                step.action);
            // The state is asked at the step's own time, so a lock that has run out reads as Idle,
            // as at 71000.
            EXPECT_EQ(gate.state(now), step.after);
        }
    }
}

// kWrongPinsToLock wrong answers, each given at kHold after start, lock the gate at that time.
// lockRemaining then counts down from 60 s: 59.5 s later 500 ms remain, and at 60 s none. The
// wrong-PIN count is back to zero once the gate is locked.
TEST_F(ParentGateTest, ALockoutTellsWhatRemains)
{
    ParentGate gate(record);
    const ParentGate::TimePoint start{};
    for (int i = 0; i < ParentGate::kWrongPinsToLock; ++i) {
        gate.press(start);
        // Every round presses at the same start, so holdReached at start plus kHold must ask each
        // time.
        ASSERT_TRUE(gate.holdReached(start + ParentGate::kHold));
        gate.answer(QStringLiteral("9999"), start + ParentGate::kHold);
    }
    const auto lockedAt = start + ParentGate::kHold;
    EXPECT_EQ(gate.lockRemaining(lockedAt), 60s);
    EXPECT_EQ(gate.lockRemaining(lockedAt + 59500ms), 500ms);
    EXPECT_EQ(gate.lockRemaining(lockedAt + 60s), 0ms);
    EXPECT_EQ(gate.wrongPins(), 0);
}

// A gate made without a record answers Wrong even to an empty PIN, never Open.
TEST(ParentGateWithoutPin, NoPinEverOpensAGateWithoutARecord)
{
    ParentGate gate;
    const ParentGate::TimePoint start{};
    gate.press(start);
    ASSERT_TRUE(gate.holdReached(start + 3s));
    EXPECT_EQ(gate.answer(QString(), start + 3s), Answer::Wrong);
}

} // namespace
