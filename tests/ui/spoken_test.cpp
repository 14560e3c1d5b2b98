// SPDX-License-Identifier: Apache-2.0
// The phrases a screen reader hears for figures, one set for every view.
#include "ui/spoken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace veltroa::ui {
namespace {

// The change and percent tests feed this in as a value that is present but not a number; it must
// be spoken the same way as an empty optional.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Only a leading sign, a trailing percent sign and a scale letter after a digit turn into words;
// digits, commas and the dollar sign pass through. The second argument matters only when there is
// no figure: "price" leaves "6,129.12" alone but turns a dash placeholder into "price not
// available". A lone hyphen is neither a sign nor the placeholder and stays as it is.
TEST(Spoken, FiguresAsShownWithSignsUnitsAndScalesInWords)
{
    const struct
    {
        const char16_t *shown;
        const char16_t *what;
        const char16_t *heard;
    } cases[] = {
        {u"6,129.12", u"price", u"6,129.12"},
        {u"$101,278.50", u"", u"$101,278.50"},
        {u"4.281%", u"", u"4.281 percent"},
        {u"+0.47%", u"", u"plus 0.47 percent"},
        {u"-0.30%", u"", u"minus 0.30 percent"},
        {u"-$12.30", u"", u"minus $12.30"},
        {u"\u22121.50", u"", u"minus 1.50"},
        {u"2.91T", u"", u"2.91 trillion"},
        {u"$2.91T", u"", u"$2.91 trillion"},
        {u"812.4B", u"", u"812.4 billion"},
        {u"45.1M", u"", u"45.1 million"},
        {u"1.2K", u"", u"1.2 thousand"},
        // A letter after a letter is a word, not a scale.
        {u"NMS", u"", u"NMS"},
        {u"REGULAR", u"", u"REGULAR"},
        {u"-", u"", u"-"},
        // The placeholder says what is missing when it is told.
        {u"\u2014", u"price", u"price not available"},
        {u"\u2014", u"", u"not available"},
        {u"", u"title", u"title not available"},
    };
    // Every row goes through the same expectation, so the trace carries the shown text to tell
    // which row failed.
    for (const auto &c : cases) {
        const QString shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_EQ(spokenFigure(shown, QString::fromUtf16(c.what)), QString::fromUtf16(c.heard));
    }
    // Leaving out the second argument must give the same phrase as passing an empty one.
    EXPECT_EQ(spokenFigure(QStringLiteral("\u2014")), u"not available") << "without a what";
}

// The sign picks the word and the number follows without it, at two decimals and with no thousands
// separators: -0.37 is "down 0.37 percent" and 1234.5 is "up 1234.50". Negative zero compares
// equal to zero, so it is "unchanged" too. Infinity counts as missing, as NaN does.
TEST(Spoken, ChangesByTheirDirection)
{
    const struct
    {
        std::optional<double> change;
        bool percent;
        const char16_t *heard;
    } cases[] = {
        {28.59, false, u"up 28.59"},
        {-0.37, true, u"down 0.37 percent"},
        {1234.5, false, u"up 1234.50"},
        {0.0, false, u"unchanged"},
        {-0.0, true, u"unchanged"},
        {std::nullopt, false, u"change not available"},
        {kNaN, true, u"change not available"},
        {std::numeric_limits<double>::infinity(), false, u"change not available"},
    };
    for (const auto &c : cases) {
        // The optional is read only when it holds a value.
        SCOPED_TRACE(c.change ? std::to_string(*c.change) : "none");
        EXPECT_EQ(spokenChange(c.change, c.percent), QString::fromUtf16(c.heard));
    }
    // The third argument sets the number of decimals, so 0.123 at one decimal is spoken as 0.1.
    EXPECT_EQ(spokenChange(0.123, true, 1), u"up 0.1 percent");
}

// Zero differs between the two functions: a change of 0.0 is "unchanged", while a signed percent
// of 0.0 keeps its figure as "plus 0.00 percent". The combined phrase shows both at once.
TEST(Spoken, SignedPercentAndTheChangeWithItsPercent)
{
    EXPECT_EQ(spokenSignedPercent(0.47), u"plus 0.47 percent");
    EXPECT_EQ(spokenSignedPercent(-0.3), u"minus 0.30 percent");
    EXPECT_EQ(spokenSignedPercent(0.0), u"plus 0.00 percent");
    EXPECT_EQ(spokenSignedPercent(std::nullopt), u"percent change not available");
    EXPECT_EQ(spokenSignedPercent(kNaN), u"percent change not available");

    const struct
    {
        std::optional<double> change, percent;
        const char16_t *heard;
    } cases[] = {
        {1.5, 1.52, u"up 1.50, plus 1.52 percent"},
        {-28.59, -0.47, u"down 28.59, minus 0.47 percent"},
        {0.0, 0.0, u"unchanged, plus 0.00 percent"},
        // A missing part is said to be missing; both missing say so once.
        {100.0, std::nullopt, u"up 100.00, percent change not available"},
        {std::nullopt, 0.4, u"change not available, plus 0.40 percent"},
        {std::nullopt, std::nullopt, u"change not available"},
        {kNaN, kNaN, u"change not available"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.heard).toStdString());
        EXPECT_EQ(spokenChangeAndPercent(c.change, c.percent), QString::fromUtf16(c.heard));
    }
}

TEST(Spoken, PhraseJoinsTheNonEmptyParts)
{
    // A phrase from spokenChange is passed on as an ordinary part; the parts are joined with a
    // comma and a space.
    EXPECT_EQ(spokenPhrase({QStringLiteral("S&P 500"), QStringLiteral("$6,129.12"), spokenChange(0.47, true)}),
              u"S&P 500, $6,129.12, up 0.47 percent");
    // An empty part takes its separator with it, so no double comma is left between the title and
    // the age. With nothing but empty parts the result is empty.
    EXPECT_EQ(spokenPhrase({QStringLiteral("Title"), QString(), QStringLiteral("5m ago")}), u"Title, 5m ago");
    EXPECT_EQ(spokenPhrase({QString(), QString()}), u"");
}

} // namespace
} // namespace veltroa::ui
