// SPDX-License-Identifier: Apache-2.0
#include "host/latest.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace veltroa::host {
namespace {

TEST(Latest, OnlyTheCurrentRoundsAnswersRun)
{
    Latest latest;
    QStringList shown;
    const auto first = latest.next();
    auto firstAnswer = latest.bind([&](const QString &text) { shown << text; });
    // Two requests of the same round: both answers count.
    auto firstAnswerToo = latest.bind([&](const QString &text) { shown << text; });
    firstAnswer(QStringLiteral("a"));
    firstAnswerToo(QStringLiteral("b"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(latest.isCurrent(first));

    const auto second = latest.next();
    auto secondAnswer = latest.bind([&](const QString &text) { shown << text; });
    // The superseded round's answer comes late, after the new round began: dropped.
    firstAnswer(QStringLiteral("late"));
    EXPECT_FALSE(latest.isCurrent(first));
    secondAnswer(QStringLiteral("c"));
    EXPECT_TRUE(latest.isCurrent(second));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // A round begun with nothing sent still supersedes every earlier one.
    latest.next();
    secondAnswer(QStringLiteral("late too"));
    EXPECT_EQ(shown.size(), 3);
}

} // namespace
} // namespace veltroa::host
