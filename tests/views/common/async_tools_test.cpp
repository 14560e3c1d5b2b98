// SPDX-License-Identifier: Apache-2.0
#include "views/common/answer_join.h"
#include "views/common/poller.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace veltroa::views {
namespace {

using namespace std::chrono_literals;

TEST(JoinAnswers, AppliesOnceRightAfterTheLastAnswer)
{
    // With a count of 1 the inner loop does not run, so the very first call applies; with 5 it
    // checks four early calls that must leave the counter at 0.
    for (const int count : {1, 2, 5}) {
        SCOPED_TRACE(count);
        int applied = 0;
        const auto arrived = joinAnswers(count, [&] { ++applied; });
        for (int i = 1; i < count; ++i) {
            arrived();
            EXPECT_EQ(applied, 0) << "applied after " << i << " answers";
        }
        arrived();
        EXPECT_EQ(applied, 1);
        // An answer counted twice by mistake applies nothing more.
        arrived();
        EXPECT_EQ(applied, 1);
    }
}

TEST(JoinAnswers, CopiesShareOneCount)
{
    // Each request's callback holds its own copy of `arrived`.
    int applied = 0;
    const auto arrived = joinAnswers(3, [&] { ++applied; });
    // The vector makes three copies of one function object. If each copy counted for itself, none
    // would get past one of its three answers and nothing would be applied.
    std::vector<std::function<void()>> callbacks(3, arrived);
    callbacks[2]();
    callbacks[0]();
    EXPECT_EQ(applied, 0);
    callbacks[1]();
    EXPECT_EQ(applied, 1);
}

TEST(JoinAnswers, NothingToWaitForAppliesAtOnce)
{
    int applied = 0;
    const auto arrived = joinAnswers(0, [&] { ++applied; });
    // With a count of zero no answer will come, so the join runs the function before it returns.
    // The later call must not run it a second time.
    EXPECT_EQ(applied, 1);
    arrived();
    EXPECT_EQ(applied, 1);
}

// A service stand-in: keeps each request's answer callback until the test answers it.
struct Requests
{
    std::vector<std::function<void(int)>> open;
    int sent = 0;
};

struct PollerFixture : ::testing::Test
{
    test::ManualClock clock;
    QObject owner;
    Requests requests;
    std::vector<int> answers;
    // Members are initialised in declaration order, so the clock and the owner must stay above
    // this line, which hands both to the poller.
    Poller *poller = new Poller(
        clock, 30s,
        [this](const Poller::Round &round) {
            ++requests.sent;
            // The handler goes through the round, not straight into the list: the wrapped callback
            // is what ends the asking state and drops an answer whose round is over.
            requests.open.push_back(round.answer([this](int value) { answers.push_back(value); }));
        },
        &owner);
};

TEST_F(PollerFixture, AsksNothingBeforeRestartThenAsksAtOnceAndOnEveryTick)
{
    clock.advance(90'000);
    EXPECT_EQ(requests.sent, 0);
    poller->restart();
    EXPECT_EQ(requests.sent, 1);
    EXPECT_TRUE(poller->isAsking());
    requests.open.back()(1);
    EXPECT_FALSE(poller->isAsking());
    clock.advance(30'000);
    EXPECT_EQ(requests.sent, 2);
    requests.open.back()(2);
    EXPECT_EQ(answers, (std::vector<int>{1, 2}));
}

TEST_F(PollerFixture, NeverHasTwoRequestsOut)
{
    poller->restart();
    // Four ticks while the first request is still out: none of them asks.
    clock.advance(120'000);
    EXPECT_EQ(requests.sent, 1);
    requests.open.back()(1);
    // The ticks keep the beat set by the restart. The last one fell at 120 s, so 29 s later
    // nothing is due and one more second reaches the tick at 150 s.
    clock.advance(29'000);
    EXPECT_EQ(requests.sent, 1);
    clock.advance(1'000);
    EXPECT_EQ(requests.sent, 2);
}

TEST_F(PollerFixture, RestartDropsTheAnswerStillOut)
{
    poller->restart();
    poller->restart();
    ASSERT_EQ(requests.sent, 2);
    requests.open[0](1);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(poller->isAsking()) << "the superseded answer ended the current request";
    requests.open[1](2);
    EXPECT_EQ(answers, (std::vector<int>{2}));
    EXPECT_FALSE(poller->isAsking());
}

TEST_F(PollerFixture, StopEndsTicksAndDropsTheAnswerOutAndRestartResumes)
{
    poller->restart();
    poller->stop();
    EXPECT_FALSE(poller->isActive());
    requests.open[0](1);
    EXPECT_TRUE(answers.empty());
    // Ten intervals pass without a request, so stopping ends the ticks as well as the round.
    clock.advance(300'000);
    EXPECT_EQ(requests.sent, 1);

    poller->restart();
    EXPECT_TRUE(poller->isActive());
    EXPECT_EQ(requests.sent, 2);
    requests.open[1](2);
    clock.advance(30'000);
    EXPECT_EQ(requests.sent, 3);
    EXPECT_EQ(answers, (std::vector<int>{2}));
}

TEST_F(PollerFixture, AnAnswerAfterThePollerWentIsDropped)
{
    poller->restart();
    // The callback in the list outlives the poller here, so calling it must not touch the deleted
    // object.
    delete poller;
    requests.open[0](1);
    EXPECT_TRUE(answers.empty());
}

} // namespace
} // namespace veltroa::views
