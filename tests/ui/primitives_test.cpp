// SPDX-License-Identifier: Apache-2.0
#include "support/theme_environment.h"
#include "ui/change_text.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/page_header.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/range_bar.h"
#include "ui/stat_list.h"
#include "ui/table_view.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace veltroa::ui {
namespace {

// The primitives live under the application's real style and palette.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);
using test::role;

// Compares red, green and blue one by one and leaves alpha out. Tolerance 0 asks for the exact
// colour; text needs a larger one, because smoothed glyph edges are blends with the background.
bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts matching pixels wherever they are, so checks on drawn text do not depend on the shapes or
// places of the glyphs.
int countNear(const QImage &image, QColor color, int tolerance = 6)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    }
    return count;
}

// Renders a widget on the window colour at a device pixel ratio, as the screen would show it.
QImage render(QWidget *widget, qreal ratio = 1.0)
{
    // A widget that was never shown has not been polished yet; this applies style, font and
    // palette before anything is drawn.
    widget->ensurePolished();
    // The pixmap holds size times ratio device pixels, while the widget goes on drawing in logical
    // ones. The image that comes back is indexed in device pixels: at ratio 2, logical x 10 is
    // image x 20.
    QPixmap pixmap(widget->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(role(PaletteRole::Bg));
    // DrawChildren alone leaves out the window background flag, so the filled colour shows
    // wherever the widget itself paints nothing.
    widget->render(&pixmap, {}, {}, QWidget::DrawChildren);
    return pixmap.toImage();
}

// Takes ownership of the widget. The caller must keep the returned pointer for as long as it uses
// the raw one, since the widget is destroyed with it.
std::unique_ptr<QWidget> shown(QWidget *widget, QSize size)
{
    std::unique_ptr<QWidget> owner(widget);
    // Has to be set before show(): the widget is then laid out and counts as visible without a
    // window appearing on the screen.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(size);
    widget->show();
    // Lets the posted layout and polish events run, so that sizes read after this call are
    // settled.
    QCoreApplication::processEvents();
    return owner;
}

// --- ChangeText ---------------------------------------------------------------------------------

struct ChangeCase
{
    // Decides the colour whenever it has a value; the percent decides only when this one is
    // absent.
    std::optional<double> absolute;
    std::optional<double> percent;
    const char16_t *text;
    PaletteRole color;
};

class ChangeTextCases : public testing::TestWithParam<ChangeCase>
{
};

TEST_P(ChangeTextCases, ShowsPartsInTheColourOfTheDecidingChange)
{
    const ChangeCase &c = GetParam();
    // No size is given because the right one is known only after the font has been changed below.
    auto owner = shown(new ChangeText(c.absolute, c.percent), {});
    auto *change = static_cast<ChangeText *>(owner.get());
    change->setFont(numFont(40)); // large enough for solid glyph pixels
    // The hint depends on the font, so this must come after setFont or the larger text would be
    // cut off.
    change->resize(change->sizeHint());
    EXPECT_EQ(change->text(), QString::fromUtf16(c.text));
    EXPECT_EQ(change->colorRole(), c.color);

    const QImage image = render(change);
    // A percent shown alone is all drawn at 80 % opacity.
    const bool dimmed = change->absoluteText().isEmpty() && !change->percentText().isEmpty();
    const QColor full = role(c.color);
    const QColor bg = role(PaletteRole::Bg);
    // Works out by hand what 80 % opacity leaves on the window colour: a channel of 200 over a
    // background of 20 gives 160 + 4 = 164.
    const QColor expected = dimmed
        ? QColor(int(full.red() * 0.8 + bg.red() * 0.2), int(full.green() * 0.8 + bg.green() * 0.2),
                 int(full.blue() * 0.8 + bg.blue() * 0.2))
        : full;
    EXPECT_GT(countNear(image, expected, 3), 20);
    // The colours that must be absent are searched for with a wide tolerance of 20, where the
    // expected one gets only 3, so even a near match of the wrong role fails.
    for (const PaletteRole other : {PaletteRole::Gain, PaletteRole::Loss, PaletteRole::Flat}) {
        if (other != c.color) {
            EXPECT_EQ(countNear(image, role(other), 20), 0) << ThemePalette::name(other).data();
        }
    }
}

// A percent on its own keeps its parentheses. NaN is treated as absent, and when both parts are
// absent a single dash is drawn in the flat colour. The digits follow the fixed-point rule, so
// -1.125 becomes -1.13.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeTextCases,
                         testing::Values(ChangeCase{1.234, 0.4567, u"+1.23 (+0.46%)", PaletteRole::Gain},
                                         ChangeCase{-2.5, -1.125, u"-2.50 (-1.13%)", PaletteRole::Loss},
                                         ChangeCase{std::nullopt, -0.5, u"(-0.50%)", PaletteRole::Loss},
                                         // The absolute change decides even when it is zero.
                                         ChangeCase{0.0, 2.0, u"+0.00 (+2.00%)", PaletteRole::Flat},
                                         ChangeCase{std::nullopt, std::nullopt, u"\u2014", PaletteRole::Flat},
                                         ChangeCase{std::numeric_limits<double>::quiet_NaN(), std::nullopt, u"\u2014",
                                                    PaletteRole::Flat},
                                         ChangeCase{3.1, std::nullopt, u"+3.10", PaletteRole::Gain}));

TEST(ChangeText, PercentPartIsDimmedAndSixPixelsAfterTheAbsolutePart)
{
    ChangeText both(1.5, 2.5);
    ChangeText absoluteOnly(1.5, std::nullopt);
    ChangeText percentOnly(std::nullopt, 2.5);
    // The three hints are compared while all the widgets still have the same font; only afterwards
    // is one of them enlarged for the pixel check.
    EXPECT_EQ(both.sizeHint().width(), absoluteOnly.sizeHint().width() + 6 + percentOnly.sizeHint().width());

    percentOnly.setFont(numFont(40));
    percentOnly.resize(percentOnly.sizeHint());
    const QImage image = render(&percentOnly);
    // At 80 % opacity the brightest pixel is the gain colour blended over the background.
    const QColor gain = role(PaletteRole::Gain);
    const QColor bg = role(PaletteRole::Bg);
    const QColor dimmed(int(gain.red() * 0.8 + bg.red() * 0.2), int(gain.green() * 0.8 + bg.green() * 0.2),
                        int(gain.blue() * 0.8 + bg.blue() * 0.2));
    EXPECT_GT(countNear(image, dimmed, 3), 20);
    // Not one pixel may have the undimmed colour, which shows that the opacity applies to the
    // whole percent part.
    EXPECT_EQ(countNear(image, gain, 3), 0);
}

// --- NumberText ---------------------------------------------------------------------------------

TEST(NumberText, TakesTheDeltaColourOnlyWhenGivenOne)
{
    QWidget parent;
    // The parent's colour is set first so that the plain number has something to inherit that none
    // of the delta colours would give.
    setTextStyle(&parent, bodyFont(13), role(PaletteRole::Accent));
    auto *plain = new NumberText(QStringLiteral("<b>12</b>"), &parent);
    auto *rising = new NumberText(QStringLiteral("+1.00%"), 1.0, &parent);
    // A delta without a value is still a delta and gives the flat colour. The plain number above
    // was given no delta at all and keeps its parent's colour.
    auto *missing = new NumberText(MissingValue, std::nullopt, &parent);
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_TRUE(plain->font().fixedPitch());
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), role(PaletteRole::Accent));
    EXPECT_EQ(rising->palette().color(QPalette::WindowText), role(PaletteRole::Gain));
    EXPECT_EQ(missing->palette().color(QPalette::WindowText), role(PaletteRole::Flat));
    // A later delta replaces the colour chosen at construction.
    rising->setDelta(-2.0);
    EXPECT_EQ(rising->palette().color(QPalette::WindowText), role(PaletteRole::Loss));
}

// --- RangeBar -----------------------------------------------------------------------------------

struct RangeCase
{
    std::optional<double> low, high, current;
    // In percent of the way from low to high, 0 to 100; absent when no marker can be placed.
    std::optional<double> position;
    const char16_t *toolTip;
};

class RangeBarCases : public testing::TestWithParam<RangeCase>
{
};

// The bar is made wider than this by the inset on both sides, 204 px in all, so one percent of the
// range is 2 px of track.
constexpr int kTrackWidth = 200;
constexpr int kInset = 2;

// The marker's centre as found in the pixel rows above the track, where only the marker is drawn.
std::optional<double> markerCentre(const QImage &image, qreal ratio)
{
    // Row 1 in logical pixels, scaled to the image. The track does not begin until further down,
    // so whatever has the text colour here belongs to the marker.
    const int y = int(1 * ratio);
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        // The tolerance of 40 takes in the smoothed edges of the marker, which would otherwise be
        // left out and could shift the centre.
        if (near(image.pixelColor(x, y), role(PaletteRole::Fg), 40)) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    if (first < 0)
        return std::nullopt;
    // The last column is included in the marker, hence the 1: columns 74 to 79 span 74 to 80 and
    // centre on 77. Dividing by the ratio turns device pixels back into logical ones.
    return (first + last + 1) / 2.0 / ratio;
}

TEST_P(RangeBarCases, PlacesTheMarkerAtTheClampedPosition)
{
    const RangeCase &c = GetParam();
    RangeBar bar(c.low, c.high, c.current, [](std::optional<double> v) { return formatMoney(v); });
    bar.resize(kTrackWidth + 2 * kInset, bar.sizeHint().height());
    // Must stop the test on a mismatch, because the position is dereferenced next.
    ASSERT_EQ(bar.position().has_value(), c.position.has_value());
    if (c.position) {
        EXPECT_NEAR(*bar.position(), *c.position, 1e-9);
    }
    EXPECT_EQ(bar.markerToolTip(), QString::fromUtf16(c.toolTip));
    // Drawn at both ratios, since a marker that is right at 1x can still be off by a fraction when
    // the screen doubles the pixels.
    for (const qreal ratio : {1.0, 2.0}) {
        const auto centre = markerCentre(render(&bar, ratio), ratio);
        ASSERT_EQ(centre.has_value(), c.position.has_value()) << "at " << ratio << "x";
        if (centre) {
            // 37.5 % of 200 px is 75, plus the inset of 2 gives 77. Half a pixel is allowed for
            // where the marker falls on the pixel grid.
            EXPECT_NEAR(*centre, kInset + *c.position / 100 * kTrackWidth, 0.5) << "at " << ratio << "x";
        }
    }
}

// Values outside the range are clamped to its ends: 50 in 100 to 200 gives 0 and 250 gives 100.
// 0.06 in -10 to 10 is 10.06 of 20, or 50.3 %. Equal or reversed bounds give no scale, and with a
// bound or the current value missing there is no place either; the marker and its tooltip are then
// both absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeBarCases,
    testing::Values(RangeCase{100, 200, 137.5, 37.5, u"37.5%"}, RangeCase{100, 200, 100, 0.0, u"0.0%"},
                    RangeCase{100, 200, 50, 0.0, u"0.0%"}, RangeCase{100, 200, 250, 100.0, u"100.0%"},
                    RangeCase{-10, 10, 0.06, 50.3, u"50.3%"}, RangeCase{100, 100, 100, std::nullopt, u""},
                    RangeCase{200, 100, 150, std::nullopt, u""}, RangeCase{std::nullopt, 200, 150, std::nullopt, u""},
                    RangeCase{100, std::nullopt, 150, std::nullopt, u""},
                    RangeCase{100, 200, std::nullopt, std::nullopt, u""},
                    RangeCase{100, 200, std::numeric_limits<double>::quiet_NaN(), std::nullopt, u""}));

TEST(RangeBar, DrawsTheGradientTrackAndWritesBothBounds)
{
    // Without a low bound there is no marker, so nothing covers the track, yet the track and both
    // labels must still be drawn.
    RangeBar bar(std::nullopt, 200, 150, [](std::optional<double> v) { return formatMoney(v); });
    bar.resize(kTrackWidth + 2 * kInset, bar.sizeHint().height());
    const QImage image = render(&bar);
    // Track: 4 px high in the middle of the 12 px marker band; loss-tinted at the left, gain-tinted at the right.
    const QColor left = image.pixelColor(kInset + 4, 6);
    // Mirrors the sample on the left: the last track pixel is at 201, and this one lies four
    // before it, clear of the very end.
    const QColor right = image.pixelColor(kInset + kTrackWidth - 5, 6);
    EXPECT_GT(left.red(), left.green());
    EXPECT_GT(right.green(), right.red());
    // The track takes up rows 4 to 7 of the band, so rows 2 and 9 must show the untouched window
    // colour.
    EXPECT_TRUE(near(image.pixelColor(kInset + 4, 2), role(PaletteRole::Bg), 0));
    EXPECT_TRUE(near(image.pixelColor(kInset + 4, 9), role(PaletteRole::Bg), 0));
    // Both labels are written, the missing low value as the formatter gives it.
    EXPECT_GT(countNear(image.copy(0, 12, image.width() / 2, image.height() - 12), role(PaletteRole::Fg3), 30), 0);
    // The right half under the marker band holds the high bound, drawn in a different role from
    // the missing one on the left.
    EXPECT_GT(countNear(image.copy(image.width() / 2, 12, image.width() / 2, image.height() - 12),
                        role(PaletteRole::Fg2), 30),
              0);
}

// --- StatList -----------------------------------------------------------------------------------

TEST(StatList, MoreThanFourColumnsLayOutFour)
{
    // Wide enough for exactly four columns of 100 px and the three gaps of 12 px between them,
    // which makes the positions below whole numbers.
    auto owner = shown(new StatList(5), {4 * 100 + 3 * 12, 200});
    auto *stats = static_cast<StatList *>(owner.get());
    EXPECT_EQ(stats->columnCount(), 4);
    for (int i = 0; i < 5; ++i)
        stats->addItem(QStringLiteral("Label %1").arg(i), formatNumber(i * 1000.5));
    QCoreApplication::processEvents();
    // Items are found by their object name and come back in the order they were added, which the
    // index checks below rely on.
    const QList<QWidget *> items = stats->findChildren<QWidget *>(QStringLiteral("statItem"));
    ASSERT_EQ(items.size(), 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->y(), items[0]->y());
        EXPECT_EQ(items[i]->width(), 100) << i;
        // Each column starts 112 px after the one before: 100 px of item and 12 px of gap.
        EXPECT_EQ(items[i]->x(), i * 112) << i;
    }
    // The fifth item goes back to the left edge, 8 px below the first row, which shows that the
    // fifth column asked for was not made.
    EXPECT_EQ(items[4]->x(), 0);
    EXPECT_EQ(items[4]->y(), items[0]->y() + items[0]->height() + 8);
}

TEST(StatList, OneColumnListsRowsWithLinesBetweenThem)
{
    // Zero columns could not hold anything, so the count is raised to one.
    EXPECT_EQ(StatList(0).columnCount(), 1);
    auto owner = shown(new StatList, {240, 200});
    auto *stats = static_cast<StatList *>(owner.get());
    ElidedLabel *open = stats->addItem(QStringLiteral("Open"), formatMoney(185.1));
    stats->addItem(QStringLiteral("Sector"), QStringLiteral("Technology"), false);
    stats->adjustSize();
    // The height has to be the hint for the added rows. With spare room below, the last pixel row
    // would no longer be the end of the last stat row, and the check for a missing line there
    // would prove nothing.
    stats->resize(240, stats->sizeHint().height());
    QCoreApplication::processEvents();
    const QList<QWidget *> rows = stats->findChildren<QWidget *>(QStringLiteral("statRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->y(), rows[0]->y() + rows[0]->height());
    // Value at the right end; the divider only between the rows.
    EXPECT_EQ(open->mapTo(stats, QPoint(open->width(), 0)).x(), 240);
    const QImage image = render(stats);
    // The divider is the top pixel row of the second row. Just before the first row and after the
    // last there must be none.
    EXPECT_TRUE(near(image.pixelColor(120, rows[1]->y()), role(PaletteRole::Border), 0));
    EXPECT_FALSE(near(image.pixelColor(120, 0), role(PaletteRole::Border), 0));
    EXPECT_FALSE(near(image.pixelColor(120, image.height() - 1), role(PaletteRole::Border), 0));
}

// --- TableModel and TableView -------------------------------------------------------------------

TableCell text(const char *text, QColor color = {})
{
    return {QString::fromUtf8(text), color};
}

void hover(QWidget *widget, QPoint at)
{
    // The event is sent straight to the widget, so the hover does not depend on where the real
    // pointer is or on the table being on the screen.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Fills a shown table of `rows` rows of two columns (a name, a price) at 400 px.
std::unique_ptr<QWidget> shownTable(TableView *table, int rows, QSize size = {400, 200})
{
    table->tableModel()->setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        table->tableModel()->setRow(row, {text("Apple"), {formatMoney(187.42 + row)}});
    auto owner = shown(table, size);
    // The height is taken only once the rows are in, because the hint grows with them: 28 px of
    // header and 33 px for each row.
    table->resize(size.width(), table->sizeHint().height());
    QCoreApplication::processEvents();
    return owner;
}

struct BatchCase
{
    const char *name;
    // Points are used as pairs here: x is the column and y the row, the reverse of the order that
    // setCell takes.
    QList<QPoint> changed; // column, row
    QList<QPair<QPoint, QPoint>> told; // top left and bottom right, as column, row
};

class TableModelBatches : public ::testing::TestWithParam<BatchCase>
{
};

// However many cells change in a pass, the view hears once per run of adjacent changed rows, over
// the columns that changed in them; a cell set to what it holds is no change.
TEST_P(TableModelBatches, ChangesAreToldOncePerRunOfRows)
{
    TableModel model({{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C")}});
    model.setRowCount(6);
    for (int row = 0; row < 6; ++row)
        model.setRow(row, {text("a"), text("b"), text("c")});
    // Tells the changes made while filling the model before the spy exists; otherwise they would
    // be counted with the changes under test.
    model.flushChanges();
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    for (const QPoint &at : GetParam().changed)
        model.setCell(at.y(), at.x(), at.x() == 9 ? TableCell{} : text("new"));
    // Setting the same text must not count. In the "gapSplits" case row 5 changes too, but from
    // column 1 on; were this cell counted, its range would begin at column 0 and the comparison
    // below would fail.
    model.setCell(5, 0, text("a")); // unchanged
    EXPECT_TRUE(changes.isEmpty()) << "nothing is told before the pass ends";
    QCoreApplication::processEvents();
    QList<QPair<QPoint, QPoint>> told;
    // The first two arguments of dataChanged are the top left and bottom right index of the range
    // told.
    for (const QList<QVariant> &change : changes) {
        const auto from = change[0].toModelIndex();
        const auto to = change[1].toModelIndex();
        told.append({QPoint(from.column(), from.row()), QPoint(to.column(), to.row())});
    }
    EXPECT_EQ(told, GetParam().told);
    // Joining the signals must not lose a value: each changed cell has to read back as what was
    // last set.
    for (const QPoint &at : GetParam().changed)
        EXPECT_EQ(model.index(at.y(), at.x()).data().toString(), u"new");
}

// Rows 3, 1 and 2 are set in that order and still told as one range, rows 1 to 3 over columns 0 to
// 2, the smallest block that covers them. With a gap the ranges are separate: row 0 by itself,
// then rows 4 and 5 over columns 1 and 2 only.
INSTANTIATE_TEST_SUITE_P(
    Cells, TableModelBatches,
    ::testing::Values(BatchCase{"none", {}, {}}, BatchCase{"oneCell", {{1, 2}}, {{{1, 2}, {1, 2}}}},
                      BatchCase{"sameCellTwice", {{1, 2}, {1, 2}}, {{{1, 2}, {1, 2}}}},
                      BatchCase{"adjacentRowsJoin", {{2, 3}, {0, 1}, {1, 2}}, {{{0, 1}, {2, 3}}}},
                      BatchCase{"gapSplits", {{0, 0}, {2, 4}, {1, 5}}, {{{0, 0}, {0, 0}}, {{1, 4}, {2, 5}}}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(TableView, RowsHeaderHoverAndClicks)
{
    auto *table = new TableView({{QStringLiteral("Name")}, {QStringLiteral("Price"), true}});
    auto owner = shownTable(table, 2);
    // Clicks and hovers go to the viewport, whose y starts below the header; a y in the rendered
    // table is 28 larger than the same place here.
    QWidget *rows = table->viewport();

    // Header 28 px, rows 32 px each with a 1 px border under them.
    EXPECT_EQ(table->sizeHint().height(), 28 + 2 * 33);
    EXPECT_EQ(rows->y(), 28);
    EXPECT_EQ(table->tableModel()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(qvariant_cast<QFont>(table->tableModel()->index(0, 1).data(Qt::FontRole)).pixelSize(), 12);
    EXPECT_TRUE(qvariant_cast<QFont>(table->tableModel()->index(0, 1).data(Qt::FontRole)).fixedPitch());
    // Only two short texts are shown, so the width the columns do not need has to be shared out
    // among them.
    EXPECT_EQ(table->columnWidth(0) + table->columnWidth(1), 400) << "the columns fill the width";

    QImage image = render(table);
    // The samples in table coordinates: y 5 is inside the header, 27 its bottom line, 60 the line
    // under the first row, and 63 two pixels into the second row.
    EXPECT_TRUE(near(image.pixelColor(200, 5), role(PaletteRole::Surface), 0));
    EXPECT_TRUE(near(image.pixelColor(200, 27), role(PaletteRole::Border), 0));
    EXPECT_TRUE(near(image.pixelColor(200, 28 + 32), role(PaletteRole::Border), 0));
    EXPECT_TRUE(near(image.pixelColor(200, 28 + 33 + 2), role(PaletteRole::Bg), 0));
    // The render helper fills with the window colour and so cannot tell a painted row from an
    // unpainted one. Filling with the panel's colour here shows that the rows paint their own
    // background.
    QPixmap onPanel(table->size());
    onPanel.fill(role(PaletteRole::Surface));
    table->render(&onPanel, {}, {}, QWidget::DrawChildren);
    EXPECT_TRUE(near(onPanel.toImage().pixelColor(200, 28 + 33 + 2), role(PaletteRole::Bg), 0))
        << "rows stand on the window colour inside a panel too";
    // The price sits 12 px from the right edge, the name 12 px from the left.
    const QImage firstRow = image.copy(0, 28, 400, 32);
    // The limits start at the opposite ends, so the first pixel that differs from the background
    // sets both. The copy is 32 px high and so leaves out the border, which would run the full
    // width.
    int leftmost = 400;
    int rightmost = 0;
    for (int x = 0; x < 400; ++x) {
        for (int y = 0; y < 32; ++y) {
            if (!near(firstRow.pixelColor(x, y), role(PaletteRole::Bg), 40)) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    EXPECT_NEAR(leftmost, 12, 2);
    // The last pixel of the text is wanted, not the edge after it: 400 less 12 px of padding ends
    // at pixel 387.
    EXPECT_NEAR(rightmost, 400 - 12 - 1, 2);

    // y 43 lies 10 px into the second row, as each row with its border takes 33 px.
    hover(rows, QPoint(200, 33 + 10));
    EXPECT_EQ(table->hoveredRow(), 1);
    image = render(table);
    EXPECT_TRUE(near(image.pixelColor(200, 28 + 33 + 2), role(PaletteRole::Surface2), 0));
    // The hover colour fills the 32 px of the row and must leave its border line visible.
    EXPECT_TRUE(near(image.pixelColor(200, 28 + 33 + 32), role(PaletteRole::Border), 0));
    EXPECT_TRUE(near(image.pixelColor(200, 28 + 2), role(PaletteRole::Bg), 0));
    // Without handling the leave event the last row would stay highlighted after the pointer has
    // gone.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(rows, &leave);
    EXPECT_EQ(table->hoveredRow(), -1);

    QSignalSpy clicked(table, &TableView::rowClicked);
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(200, 33 + 10));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.front().front().toInt(), 1);
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(clicked.size(), 1) << "the header is not a row";

    table->tableModel()->setRowCount(0);
    QCoreApplication::processEvents();
    // With no rows left only the header remains, so the hint must shrink as well as grow.
    EXPECT_EQ(table->sizeHint().height(), 28);
}

TEST(TableView, ScrollsSidewaysWhenWiderThanItsPlace)
{
    auto *table = new TableView({{QStringLiteral("Name")}, {QStringLiteral("Description")}});
    table->tableModel()->setRows(
        {{text("A long company name"), text("A description that does not wrap, however narrow the view")}});
    auto owner = shown(table, {160, 100});
    table->resize(160, table->sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);
    // One row and the header take 61 px; anything above that is what the hint adds so the scroll
    // bar does not cover the row.
    EXPECT_GT(table->sizeHint().height(), 28 + 33) << "room for the scroll bar under the rows";
    EXPECT_GT(table->columnWidth(0) + table->columnWidth(1), 160);
}

TEST(TableView, NamesAreCutAtTheirWidthAndCellsChangeInPlace)
{
    // The third value limits the text of the column to 60 px, not counting the padding around it.
    auto *table = new TableView({{QStringLiteral("Name"), false, 60}, {QStringLiteral("Price"), true}});
    table->tableModel()->setRows(
        {{text("Apple"), {formatMoney(1.5), role(PaletteRole::Gain)}},
         {text("A company name far too long for its column"), {formatMoney(1.5), role(PaletteRole::Gain)}},
         {text("Cherry"), {formatMoney(1.5), role(PaletteRole::Gain)}}});
    auto owner = shown(table, {400, 200});
    table->resize(400, table->sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(table->sizeHint().height(), 28 + 3 * 33);

    // The name column stops at its 60 px (plus padding).
    const QImage before = render(table);
    // Starts after 12 px of padding, the 60 px of text and 2 px to spare, in the second row. The
    // prices are drawn in the gain colour, so pixels in the text colour here could only come from
    // the name.
    EXPECT_EQ(countNear(before.copy(12 + 60 + 2, 28 + 33, 100, 32), role(PaletteRole::Fg), 60), 0)
        << "the long name is cut at its maximum width";
    EXPECT_GT(countNear(before.copy(0, 28, 400, 33), role(PaletteRole::Gain), 60), 0);

    // Only this one cell is replaced; text and colour must change together without the rows being
    // set again.
    table->tableModel()->setCell(0, 1, {formatMoney(-2.0), role(PaletteRole::Loss)});
    QCoreApplication::processEvents();
    EXPECT_EQ(table->cell(0, 1).text, u"-$2.00");
    EXPECT_EQ(table->tableModel()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), role(PaletteRole::Loss));
    EXPECT_GT(countNear(render(table).copy(0, 28, 400, 33), role(PaletteRole::Loss), 60), 0);

    table->tableModel()->setRowCount(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->sizeHint().height(), 28 + 33);
}

TEST(TableView, ActionsAreClickedVisitedByKeyboardAndReadOut)
{
    // This action is spoken by its visible text and adds a description. The other one shows only a
    // cross, which says nothing when read aloud, so it needs a name of its own as well as a
    // tooltip.
    TableCell open{QStringLiteral("AAPL")};
    open.action = true;
    open.hoverColor = role(PaletteRole::Accent);
    open.accessibleDescription = QStringLiteral("Apple, last 1");
    TableCell remove{QStringLiteral("\u2715")};
    remove.action = true;
    remove.toolTip = QStringLiteral("Remove");
    remove.accessibleName = QStringLiteral("Remove AAPL");
    auto *table = new TableView({{QStringLiteral("Sym")}, {QStringLiteral("Last"), true}, {QString(), false, 0, true}});
    // The focus policy follows the contents: a table without actions is passed over by Tab, and
    // once rows with actions are in it can take the focus.
    EXPECT_EQ(table->focusPolicy(), Qt::NoFocus) << "nothing to focus without actions";
    table->tableModel()->setRows({{open, text("1"), remove}, {open, text("2"), remove}});
    auto owner = shown(table, {300, 200});
    table->resize(300, table->sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(table->focusPolicy(), Qt::StrongFocus);
    QSignalSpy triggered(table, &TableView::actionTriggered);
    QSignalSpy rows(table, &TableView::rowClicked);
    QWidget *area = table->viewport();

    // Takes row and column and answers in viewport coordinates. Clicks on the viewport use it
    // unchanged; looks into the rendered table move it down by the 28 px header.
    const QRect second = table->actionRect(1, 2);
    EXPECT_GT(second.left(), 250) << "right-aligned";
    EXPECT_TRUE(table->actionRect(1, 1).isNull()) << "a figure is no action";
    QTest::mouseClick(area, Qt::LeftButton, {}, second.center());
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered.front(), (QList<QVariant>{1, 2}));
    EXPECT_TRUE(rows.isEmpty()) << "an action's click is not the row's";
    // 60 px to the left of the action is the same row but outside the action's rectangle, so this
    // click belongs to the row.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(second.left() - 60, second.center().y()));
    EXPECT_EQ(rows.size(), 1);
    // Hovering an action draws it in its hover colour.
    hover(area, table->actionRect(0, 0).center());
    EXPECT_EQ(area->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_GT(countNear(render(table).copy(table->actionRect(0, 0).translated(0, 28)), role(PaletteRole::Accent), 40),
              0);
    // Away from the actions the pointing hand must go again, or the whole table would look
    // clickable as an action.
    hover(area, QPoint(150, 5));
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);

    // Takes away the focus the clicks may have given, so that the next setFocus is a real entry
    // with its own reason. Qt gives keyboard focus only within the active window, and this one is
    // not on the screen, so it is made active by hand.
    table->clearFocus();
    QApplication::setActiveWindow(owner.get());
    table->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{1, 2})) << "Shift+Tab comes in at the last action";
    // Left and Right stay in the row and go from action to action, here from column 2 straight to
    // column 0.
    QTest::keyClick(table, Qt::Key_Left);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{1, 0})) << "the figure between is skipped";
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, 0}));
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, 0})) << "nothing above the first row";
    // Tab goes in reading order through the actions: along the row first, then to the first action
    // of the next row.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, 2}));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{1, 0})) << "on to the next row";
    // Space and Return both trigger the focused action, and each reports its row and column just
    // as a click does.
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(triggered.last(), (QList<QVariant>{1, 0}));
    QTest::keyClick(table, Qt::Key_Right);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(triggered.last(), (QList<QVariant>{1, 2}));
    // The focus ring is drawn in --accent around the focused action, only for keyboard focus.
    const QRect ring = table->actionRect(1, 2).translated(0, 28).adjusted(-2, 0, 2, 0);
    EXPECT_GT(countNear(render(table).copy(ring), role(PaletteRole::Accent), 40), 0);
    // A click puts the focus on the action without drawing the ring, so the place is kept for the
    // keyboard but the mouse leaves no mark.
    QTest::mouseClick(area, Qt::LeftButton, {}, table->actionRect(1, 2).center());
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{1, 2}));
    EXPECT_EQ(countNear(render(table).copy(ring), role(PaletteRole::Accent), 40), 0) << "no ring after a click";

    // Rows replaced keep the focus in its place, clamped to the rows left.
    table->tableModel()->setRows({{open, text("3"), remove}});
    QCoreApplication::processEvents();
    // The focus was in row 1, which no longer exists. The row is clamped to 0 and the column stays
    // at 2.
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, 2}));

    // Qt's table for screen readers: the column heads, and each cell by its spoken text.
    table->setAccessibleName(QStringLiteral("Positions"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Table);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Positions");
    QAccessibleTableInterface *cells = accessible->tableInterface();
    ASSERT_NE(cells, nullptr);
    // The header is not counted among the rows, so cell (0, 0) is the first row of data.
    EXPECT_EQ(cells->rowCount(), 1);
    EXPECT_EQ(cells->columnCount(), 3);
    EXPECT_EQ(cells->columnDescription(1), u"Last");
    EXPECT_EQ(cells->cellAt(0, 0)->text(QAccessible::Name), u"AAPL");
    EXPECT_EQ(cells->cellAt(0, 0)->text(QAccessible::Description), u"Apple, last 1");
    EXPECT_EQ(cells->cellAt(0, 1)->text(QAccessible::Name), u"3");
    // The accessible name takes the place of the cross that is drawn.
    EXPECT_EQ(cells->cellAt(0, 2)->text(QAccessible::Name), u"Remove AAPL");
}

struct SteadyCase
{
    const char *name;
    QSize size; // room enough, and short of it
};

class TableColumnsSteady : public ::testing::TestWithParam<SteadyCase>
{
};

// A refresh that shortens the figures moves no column: each keeps the widest width it has needed
// while the table has rows. Prices never lose digits, even short of room; an emptied table starts
// again.
TEST_P(TableColumnsSteady, RefreshesMoveNoColumnAndPricesKeepTheirDigits)
{
    auto *table = new TableView({{QStringLiteral("Name"), false, 200},
                                 {QStringLiteral("Last"), true},
                                 {QStringLiteral("\u0394"), true},
                                 {QStringLiteral("%"), true}});
    // The name column takes the spare width and gives way first, which leaves the figures the room
    // they need.
    table->setColumnStretch(0, 1);
    // Replaces the whole row, as a refresh does, then lets the pending pass run so the new column
    // widths are in place.
    const auto fill = [&](const char *last, const char *change, const char *percent) {
        table->tableModel()->setRows(
            {{text("Alphabet Inc. Class A and C shares, together"), text(last), text(change), text(percent)}});
        QCoreApplication::processEvents();
    };
    fill("$12,345.67", "+1,234.56", "+10.25%");
    auto owner = shown(table, GetParam().size);
    table->resize(GetParam().size.width(), table->sizeHint().height());
    QCoreApplication::processEvents();
    // Lists position and width in turn for each column: entry 0 is where column 0 starts, 1 its
    // width, 2 where column 1 starts and 3 its width. Comparing the lists shows a shift as well as
    // a change in width.
    const auto edges = [&] {
        QList<int> at;
        for (int column = 0; column < 4; ++column)
            at << table->columnViewportPosition(column) << table->columnWidth(column);
        return at;
    };
    const QList<int> before = edges();
    // Starts at column 1 because the name may be cut and the figures may not. The 24 is the
    // padding, 12 px on each side of the text.
    for (int column = 1; column < 4; ++column)
        EXPECT_GE(table->columnWidth(column), table->tableModel()->textWidth(0, column) + 24) << column;

    fill("$9.99", "+0.01", "+1.02%");
    EXPECT_EQ(edges(), before) << "shorter figures move nothing";
    // A dash is about the shortest content there is, as when a quote fails to arrive, and even
    // then the columns must hold their place.
    fill("\u2014", "\u2014", "\u2014");
    EXPECT_EQ(edges(), before);
    // The kept width is a minimum, not a limit: a longer figure must still widen its column.
    fill("$123,456.78", "+12,345.67", "+100.25%");
    for (int column = 1; column < 4; ++column)
        EXPECT_GE(table->columnWidth(column), table->tableModel()->textWidth(0, column) + 24) << "longer ones widen";

    table->tableModel()->setRowCount(0);
    // The events are run while the table is empty, so the remembered widths are let go before the
    // shorter figures come in.
    QCoreApplication::processEvents();
    fill("$9.99", "+0.01", "+1.02%");
    // Entry 3 is the width of the price column under the long figures; starting afresh with $9.99
    // must need less.
    EXPECT_LT(table->columnWidth(1), before[3]) << "an emptied table measures again";
}

INSTANTIATE_TEST_SUITE_P(Widths, TableColumnsSteady,
                         ::testing::Values(SteadyCase{"roomy", {900, 200}}, SteadyCase{"short", {300, 200}}),
                         [](const auto &param) { return std::string(param.param.name); });

// --- Sorting ------------------------------------------------------------------------------------

// A figure cell: its text, and the value it sorts by.
TableCell figure(const char *shownText, std::optional<double> value)
{
    TableCell cell = text(shownText);
    cell.sortValue = value;
    return cell;
}

// Six rows as given: a name, and a price whose "—" or NaN has no value.
QList<QList<TableCell>> sortRows()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The place in this list is the number used in the expected orders: 0 Beta, 1 the dash, 2
    // alpha, 3 A10, 4 A2, 5 gamma. Row 4 shows a typographic minus, so its order has to come from
    // the value -5 and not from reading the text.
    return {{text("Beta"), figure("10", 10)},
            {text("\u2014"), figure("2", 2)},
            {text("alpha"), figure("\u2014", {})},
            {text("A10"), figure("100", 100)},
            {text("A2"),
             figure("\u2212"
                    "5",
                    -5)},
            {text("gamma"), figure("?", nan)}};
}

// Lists, from top to bottom, which given row stands at each shown place; sourceRow maps shown to
// given and shownRow goes the other way.
QList<int> shownOrder(const TableModel &model)
{
    QList<int> order;
    for (int row = 0; row < model.rowCount(); ++row)
        order.append(model.sourceRow(row));
    return order;
}

struct SortCase
{
    const char *name;
    // The column to sort by, or -1 for the rows as given.
    int column;
    Qt::SortOrder order;
    QList<int> shown; // the given rows, as shown
};

class TableModelSorts : public ::testing::TestWithParam<SortCase>
{
};

// Numbers sort as numbers, text without regard to case and with its digits as numbers; cells
// without a value come last in both directions, in the order given.
TEST_P(TableModelSorts, MissingValuesComeLastEitherWay)
{
    // The third column has no title and cannot be sorted by; asking for it must leave the rows as
    // they were given.
    TableModel model({{QStringLiteral("Name")}, {QStringLiteral("Price"), true}, {QString()}});
    model.setRows(sortRows());
    model.setSort(GetParam().column, GetParam().order);
    EXPECT_EQ(shownOrder(model), GetParam().shown);
    for (int row = 0; row < model.rowCount(); ++row) {
        // index() counts rows as shown and cell() counts them as given, so equal texts prove that
        // the mapping is used on the way out.
        EXPECT_EQ(model.index(row, 0).data().toString(), model.cell(GetParam().shown[row], 0).text);
        EXPECT_EQ(model.shownRow(GetParam().shown[row]), row);
    }
    // Rows given again take the same order at once.
    model.setRows(sortRows());
    // The sort belongs to the model, not to one set of rows, and no event pass is needed before
    // the order is right.
    EXPECT_EQ(shownOrder(model), GetParam().shown);
}

// Going up, the prices are -5, 2, 10 and 100, rows 4, 1, 0 and 3, followed by rows 2 and 5, which
// have no value. Going down, the first four turn round but 2 and 5 stay last in the same order.
// For text, A2 comes before A10 because its digits count as a number, and the dash is a missing
// name.
INSTANTIATE_TEST_SUITE_P(Orders, TableModelSorts,
                         ::testing::Values(SortCase{"unsorted", -1, Qt::AscendingOrder, {0, 1, 2, 3, 4, 5}},
                                           SortCase{"untitledColumn", 2, Qt::AscendingOrder, {0, 1, 2, 3, 4, 5}},
                                           SortCase{"numbersUp", 1, Qt::AscendingOrder, {4, 1, 0, 3, 2, 5}},
                                           SortCase{"numbersDown", 1, Qt::DescendingOrder, {3, 0, 1, 4, 2, 5}},
                                           SortCase{"textUp", 0, Qt::AscendingOrder, {4, 3, 2, 0, 5, 1}},
                                           SortCase{"textDown", 0, Qt::DescendingOrder, {5, 0, 2, 3, 4, 1}}),
                         [](const auto &param) { return std::string(param.param.name); });

// Live changes: a new value moves its row within the pass, told as one layout change with the
// changed cells told where they are shown; added rows come last, dropped rows go wherever they
// are shown; dropping the sort shows the rows as given.
TEST(TableModelSorts, ChangesMoveRowsAndKeepHeldIndexes)
{
    TableModel model({{QStringLiteral("Name")}, {QStringLiteral("Price"), true}});
    model.setRows(sortRows());
    model.setSort(1, Qt::AscendingOrder);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString(), u"Price, sorted ascending");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(), u"Name");
    // A persistent index is carried along by the model through a change of layout, where an
    // ordinary index must not be kept. Views hold their current and selected cells this way.
    const QPersistentModelIndex beta = model.index(model.shownRow(0), 0);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.setCell(4, 1, figure("1000", 1000)); // A2 from first to last of the priced
    model.setCell(2, 1, figure("3", 3)); // alpha from the missing to between 2 and 10
    EXPECT_EQ(shownOrder(model), (QList<int>{4, 1, 0, 3, 2, 5})) << "nothing moves before the pass ends";
    QCoreApplication::processEvents();
    // The values are now 2, 3, 10, 100 and 1000, from rows 1, 2, 0, 3 and 4; row 5 is the only one
    // left without a value.
    EXPECT_EQ(shownOrder(model), (QList<int>{1, 2, 0, 3, 4, 5}));
    // Two rows had to move, but the view is asked to lay out only once for the pass.
    EXPECT_EQ(layouts.size(), 1);
    EXPECT_EQ(beta.row(), 2) << "a held index follows its row";
    // A signal may cover several rows, so each range is spread out into single rows before
    // comparing.
    QList<int> told;
    for (const QList<QVariant> &change : changes) {
        for (int row = change[0].toModelIndex().row(); row <= change[1].toModelIndex().row(); ++row)
            told.append(row);
    }
    // Given row 2 is now shown at 1 and given row 4 at 4; the places they had before the move
    // would make the view repaint the wrong rows.
    EXPECT_EQ(told, (QList<int>{1, 4})) << "changes are told at the rows as shown";

    // A change elsewhere moves nothing.
    model.setCell(0, 0, text("Beta Corp"));
    QCoreApplication::processEvents();
    // A name changed while the prices set the order, so the count of layout changes must stay at
    // one.
    EXPECT_EQ(layouts.size(), 1);

    model.setRowCount(8);
    // The new rows 6 and 7 hold no values yet, so they join the others without one at the end, in
    // the order given.
    EXPECT_EQ(shownOrder(model), (QList<int>{1, 2, 0, 3, 4, 5, 6, 7}));
    model.setRowCount(3); // given rows 0, 1, 2 stay
    // The count cuts the list as given, not as shown: rows 3 and up go wherever they stand, and
    // the rest keep their sorted order.
    EXPECT_EQ(shownOrder(model), (QList<int>{1, 2, 0}));
    EXPECT_EQ(model.index(2, 0).data().toString(), u"Beta Corp");

    model.setSort(-1);
    EXPECT_EQ(shownOrder(model), (QList<int>{0, 1, 2}));
    // The spoken title must lose its sort note together with the sort.
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString().contains(u"sorted"));
}

TEST(TableView, SortsByClicksAndKeyboardAndTellsTheRowsAsGiven)
{
    TableCell open{QStringLiteral("AAPL")};
    open.action = true;
    auto *table = new TableView({{QStringLiteral("Sym")}, {QStringLiteral("Last"), true}, {QString(), false, 0, true}});
    // The prices are 3, none and 1, so the order going up is 2, 0, 1 and going down 0, 2, 1.
    table->tableModel()->setRows({{open, figure("3", 3)}, {open, figure("\u2014", {})}, {open, figure("1", 1)}});
    auto owner = shown(table, {300, 200});
    table->resize(300, table->sizeHint().height());
    QCoreApplication::processEvents();
    QSignalSpy chosen(table, &TableView::sortChosen);
    QSignalSpy triggered(table, &TableView::actionTriggered);
    QWidget *heads = table->horizontalHeader()->viewport();
    // A point 20 px inside the right edge of the price column, in the header's own coordinates.
    const int lastHead = table->columnViewportPosition(1) + table->columnWidth(1) - 20;

    QTest::mouseClick(heads, Qt::LeftButton, {}, QPoint(lastHead, 10));
    EXPECT_EQ(shownOrder(*table->tableModel()), (QList<int>{0, 1, 2})) << "not sortable until asked";
    EXPECT_TRUE(chosen.isEmpty());

    // Sorting by click has to be turned on; until then a click on a head changes nothing and sends
    // no signal.
    table->setSortable(true);
    QTest::mouseClick(heads, Qt::LeftButton, {}, QPoint(lastHead, 10));
    EXPECT_EQ(shownOrder(*table->tableModel()), (QList<int>{2, 0, 1}));
    QTest::mouseClick(heads, Qt::LeftButton, {}, QPoint(lastHead, 10));
    EXPECT_EQ(shownOrder(*table->tableModel()), (QList<int>{0, 2, 1})) << "again: the other way, \"\u2014\" last";
    // Each click that sorts is reported once, with the column and the new direction.
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.last(), (QList<QVariant>{1, QVariant::fromValue(Qt::DescendingOrder)}));
    QTest::mouseClick(heads, Qt::LeftButton, {}, QPoint(table->columnViewportPosition(2) + 5, 10));
    EXPECT_EQ(chosen.size(), 2) << "a head without a title does not sort";

    // The shown first row is the given row 0; the second shown is given row 2.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(table->actionRect(2, 0).center()));
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered.last(), (QList<QVariant>{2, 0}));
    // actionRect takes the row as given, while rowAt answers with the row as shown: given row 2
    // stands second.
    EXPECT_EQ(table->rowAt(table->actionRect(2, 0).center().y()), 1);

    // Keyboard: Tab comes in on the first action as ever; Up from the top row reaches the heads,
    // where Left and Right move, Space sorts, and Tab or Down go back to the rows.
    QApplication::setActiveWindow(owner.get());
    table->clearFocus();
    table->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, 0}));
    // One step down and back up ends on the same action, which shows that Up leaves for the heads
    // only from the top row.
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, 0}));
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->focusedHeader(), 0) << "the action's own head";
    // The focus is either on a head or on an action, and the other one then reads as -1.
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{-1, -1}));
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(table->focusedHeader(), 1);
    // The head's area in the rendered table: the column's width and the 28 px of the header.
    const QRect head(table->columnViewportPosition(1), 0, table->columnWidth(1), 28);
    EXPECT_GT(countNear(render(table).copy(head), role(PaletteRole::Accent), 40), 0) << "the head has the ring";
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(table->focusedHeader(), 1) << "the untitled head is skipped";
    // The column was last sorted downwards, so sorting it again from the keyboard turns it
    // upwards, just as another click would.
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(shownOrder(*table->tableModel()), (QList<int>{2, 0, 1}));
    EXPECT_EQ(chosen.last(), (QList<QVariant>{1, QVariant::fromValue(Qt::AscendingOrder)}));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->focusedHeader(), -1);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{2, 0})) << "the first row as shown, told as given";
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(triggered.last(), (QList<QVariant>{2, 0}));
    // From the top row Up goes to the heads, and Down comes back to the action that was left.
    QTest::keyClick(table, Qt::Key_Up);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{2, 0}));

    // The focus stays on its row when a new value moves it.
    QTest::keyClick(table, Qt::Key_Down);
    // The row shown second is given row 0, so Down goes from row 2 to row 0.
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, 0}));
    // The price drops from 3 to 0, below the 1 of row 2, so the focused row moves from second
    // place to first.
    table->tableModel()->setCell(0, 1, figure("0", 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownOrder(*table->tableModel()), (QList<int>{0, 2, 1}));
    // The focus is told by the given row and therefore still reads (0, 0), although the row is now
    // shown elsewhere.
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, 0}));

    // A screen reader hears the sort on the head.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTableInterface *cells = accessible->tableInterface();
    ASSERT_NE(cells, nullptr);
    // The column heads are the table's first row of children, after the corner.
    QAccessibleInterface *headCell = accessible->child(2);
    ASSERT_NE(headCell, nullptr);
    EXPECT_EQ(headCell->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(headCell->text(QAccessible::Name), u"Last, sorted ascending");
    EXPECT_EQ(accessible->child(1)->text(QAccessible::Name), u"Sym");
    EXPECT_EQ(cells->cellAt(0, 1)->text(QAccessible::Name), u"0") << "screen readers read the rows as shown";
    // The row without a price is still the last one shown, so it is also the last one read.
    EXPECT_EQ(cells->cellAt(2, 1)->text(QAccessible::Name), u"\u2014");
}

// --- Panels, page header, eliding label ---------------------------------------------------------

TEST(Panel, StripsAndBorders)
{
    auto *panel = new Panel;
    auto *header = new PanelHeader(QStringLiteral("Top movers of the day, by volume"));
    auto *action = new QPushButton(QStringLiteral("All"));
    header->addAction(action);
    // The widgets added become part of the panel, so the one owner returned by shown() releases
    // them all.
    panel->addWidget(header);
    auto *content = new QWidget;
    content->setFixedHeight(40);
    panel->addWidget(content);
    auto *footer = new PanelFooter(QStringLiteral("Source: Yahoo Finance"));
    panel->addWidget(footer);
    auto owner = shown(panel, {160, 100});
    panel->resize(160, panel->sizeHint().height());
    QCoreApplication::processEvents();

    EXPECT_EQ(header->height(), 28);
    EXPECT_EQ(footer->height(), 24);
    // The heights add up to 94 px: the strips and the content with no gaps between them, and a
    // border of 1 px at the top and bottom.
    EXPECT_EQ(panel->height(), 1 + 28 + 40 + 24 + 1);
    // The text starts after the 1 px border and 12 px of padding; the action ends the same
    // distance from the right edge.
    EXPECT_EQ(header->label()->mapTo(panel, QPoint()).x(), 1 + 12);
    EXPECT_EQ(action->mapTo(panel, QPoint(action->width(), 0)).x(), 160 - 1 - 12);
    EXPECT_GE(
        action->mapTo(panel, QPoint()).x() - header->label()->mapTo(panel, QPoint(header->label()->width(), 0)).x(), 8);
    // At 160 px the title does not fit beside the action. It has to be shortened, so that the
    // action keeps its size and the 8 px gap.
    EXPECT_TRUE(header->label()->isElided());
    EXPECT_TRUE(header->label()->displayedText().endsWith(u'\u2026'));
    EXPECT_EQ(action->palette().color(QPalette::ButtonText), role(PaletteRole::Fg2));

    const QImage image = render(panel);
    EXPECT_TRUE(near(image.pixelColor(80, 0), role(PaletteRole::Border), 0));
    EXPECT_TRUE(near(image.pixelColor(0, 50), role(PaletteRole::Border), 0));
    EXPECT_TRUE(near(image.pixelColor(80, 50), role(PaletteRole::Surface), 0));
    // The header takes up rows 1 to 28 below the top border, and its own line is the last of them.
    EXPECT_TRUE(near(image.pixelColor(80, 28), role(PaletteRole::Border), 0)); // under the header
    EXPECT_TRUE(near(image.pixelColor(80, 1 + 28 + 40), role(PaletteRole::Border), 0)); // above the footer
    // Rounded corners: the corner pixel is not the border's full colour.
    EXPECT_FALSE(near(image.pixelColor(0, 0), role(PaletteRole::Border), 0));
}

TEST(PageHeader, TitleSubtitleAndRightContent)
{
    auto *right = new QPushButton(QStringLiteral("Refresh"));
    auto *header = new PageHeader(QStringLiteral("<i>Apple</i>"), QStringLiteral("Nasdaq \u00B7 USD"), right);
    auto owner = shown(header, {400, 80});
    header->resize(400, header->sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(header->titleLabel()->textFormat(), Qt::PlainText);
    // The margins at the left and top are 4 px. At the bottom there are 8 px, which the subtitle
    // and the content on the right both stand on.
    EXPECT_EQ(header->titleLabel()->mapTo(header, QPoint()), QPoint(4, 4));
    EXPECT_EQ(header->titleLabel()->font().pixelSize(), 18);
    EXPECT_EQ(header->titleLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(header->subtitleLabel()->font().capitalization(), QFont::AllUppercase);
    const QWidget *subtitle = header->subtitleLabel();
    // The 2 px between title and subtitle are measured from the bottom of the title's label, not
    // from its letters.
    EXPECT_EQ(subtitle->y() - (header->titleLabel()->y() + header->titleLabel()->height()), 2);
    EXPECT_EQ(subtitle->mapTo(header, QPoint(0, subtitle->height())).y(), header->height() - 8);
    // The content on the right is aligned to the bottom of the header, level with the subtitle,
    // and ends 4 px from the edge.
    EXPECT_EQ(right->mapTo(header, QPoint(right->width(), right->height())), QPoint(400 - 4, header->height() - 8));

    header->setSubtitle({});
    // An empty subtitle is hidden, not just left blank, so it takes no room in the layout.
    EXPECT_TRUE(header->subtitleLabel()->isHidden());
}

TEST(ElidedLabel, CutsOneLineWithAnEllipsis)
{
    ElidedLabel label(QStringLiteral("First line\nsecond <b>line</b>"));
    // A line break becomes a space, which keeps the label to one line, and the markup stays as
    // written.
    EXPECT_EQ(label.text(), u"First line second <b>line</b>");
    // At exactly its hint the text must fit whole, so a label laid out at its natural size never
    // loses letters.
    label.resize(label.sizeHint());
    EXPECT_FALSE(label.isElided());
    label.resize(label.sizeHint().width() / 2, label.height());
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(label.displayedText().endsWith(u'\u2026'));
    // The width includes the ellipsis: the text is cut far enough for the mark to fit as well.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.displayedText()), label.width());
}

// Every label the views make: plain text whatever it holds, in the font and colour given.
TEST(PlainLabel, NeverReadsMarkupAndTakesFontAndColour)
{
    const QString markup = QStringLiteral("<b>Apple</b> &amp; <img src=x>");
    QWidget parent;
    const QFont font = bodyFont(13);
    // Made without a parent, so the test has to own it; the labels in the table below belong to
    // the parent widget.
    const std::unique_ptr<QLabel> bare(plainLabel(markup));
    // The two ways to give a colour, by theme role or directly, have to lead to labels that are
    // alike in everything else.
    const struct
    {
        const char *how;
        QLabel *label;
        QColor color;
    } cases[] = {
        {"in a theme role", plainLabel(markup, font, PaletteRole::Loss, &parent), role(PaletteRole::Loss)},
        {"in a colour of its own", plainLabel(markup, font, QColor(0x12, 0x34, 0x56), &parent),
         QColor(0x12, 0x34, 0x56)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_EQ(c.label->parentWidget(), &parent);
        EXPECT_EQ(c.label->textFormat(), Qt::PlainText);
        EXPECT_EQ(c.label->text(), markup);
        EXPECT_EQ(c.label->font().pixelSize(), 13);
        EXPECT_EQ(c.label->palette().color(QPalette::WindowText), c.color);
        // Drawn as written: the tags' letters take room a rendered <b> would not.
        EXPECT_GE(c.label->sizeHint().width(), c.label->fontMetrics().horizontalAdvance(markup));
    }
    // The short form without font, colour or parent has to be plain text as well.
    EXPECT_EQ(bare->textFormat(), Qt::PlainText);
    EXPECT_EQ(bare->parentWidget(), nullptr);
    // A text set later is plain too.
    bare->setText(QStringLiteral("<i>later</i>"));
    // Qt guesses the format from the text only while it is set to do so; a fixed plain format also
    // covers texts set later, such as names that come with the data.
    EXPECT_EQ(bare->textFormat(), Qt::PlainText);

    ElidedLabel *elided = elidedLabel(markup, font, PaletteRole::Fg2, &parent);
    // The text has no line break to replace, so it must come back unchanged.
    EXPECT_EQ(elided->text(), markup);
    EXPECT_EQ(elided->font().pixelSize(), 13);
    EXPECT_EQ(elided->palette().color(QPalette::WindowText), role(PaletteRole::Fg2));
}

} // namespace
} // namespace veltroa::ui
