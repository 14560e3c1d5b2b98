// SPDX-License-Identifier: Apache-2.0
#include "views/common/headline_row.h"

#include "ui/format.h"
#include "ui/spoken.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Draws one headline as a button and derives its size from the same helpers that the painting
// uses. ageWidth and tagWidth claim their columns, titleWidth gives the title what is left,
// titleLines breaks the title to that width, and heightForWidth turns the number of lines into a
// height. The age is read from the clock at each call, so its width and the spoken phrase can
// change while the row is shown. A change in the drawing's measures therefore has to be made in
// the size calculations too.
constexpr int kPadX = 12;
constexpr int kPadY = 8;
constexpr int kColumnGap = 12;
constexpr int kMinAgeWidth = 44;
constexpr int kTitlePx = 13;
// This is 17.875 px, so sums of lines are rounded up: two lines take 35.75 px and count as 36.
constexpr double kTitleLineHeight = kTitlePx * 1.375;
constexpr int kPublisherGap = 2;
constexpr int kAgeDrop = 2;

QFont ageFont()
{
    return ui::numFont(10);
}

QFont titleFont()
{
    return ui::bodyFont(kTitlePx);
}

QFont tagFont()
{
    QFont font = ui::numFont(10);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

constexpr int kTagPadX = 6;
constexpr int kTagHeight = 16;

QFont publisherFont()
{
    return ui::captionFont(10, ui::metrics::trackingWider);
}

int publisherLineHeight()
{
    return int(std::lround(10 * 1.5));
}

// Line breaks in a title mean nothing to the layout: it flows as one paragraph.
QString flowing(QString text)
{
    // Each character is replaced by exactly one space, so the length stays the same and a carriage
    // return with a line feed leaves two spaces.
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

} // namespace

// The item is kept as a copy but the clock only by reference, so the clock must outlive the row.
HeadlineRow::HeadlineRow(const service::NewsItem &item, const host::Clock &clock, QWidget *parent)
    : PaintedButton(parent)
    , m_item(item)
    , m_clock(clock)
{
    setObjectName(u"headlineRow:" + item.uuid);
    // Reachable with Tab; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(spokenText());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Mouse and keyboard both arrive through clicked, so this one connection serves them both.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT articleOpened(m_item.uuid); });
}

QString HeadlineRow::ageText() const
{
    return ui::formatRelativeTime(m_item.providerPublishTime, m_clock);
}

QString HeadlineRow::titleText() const
{
    // Only an absent title becomes the placeholder; a title that is present but empty stays empty.
    return m_item.title ? flowing(*m_item.title) : ui::MissingValue;
}

QString HeadlineRow::publisherText() const
{
    return m_item.publisher ? flowing(*m_item.publisher) : ui::MissingValue;
}

QString HeadlineRow::spokenText() const
{
    // A missing publisher or age goes in as an empty string, so the placeholder itself is not
    // passed on for them.
    return ui::spokenPhrase({ui::spokenFigure(titleText(), QStringLiteral("title")),
                             publisherText() == ui::MissingValue ? QString() : publisherText(),
                             ageText() == ui::MissingValue ? QString() : ageText()});
}

int HeadlineRow::ageWidth() const
{
    // The minimum lines up the titles of rows with short ages: a 30 px age still takes 44 px,
    // while a 50 px age takes 50 and pushes its title to the right.
    return std::max(kMinAgeWidth, QFontMetrics(ageFont()).horizontalAdvance(ageText()));
}

int HeadlineRow::tagWidth() const
{
    if (m_tag.isEmpty())
        return 0;
    // The gap after the box is included, so without a tag nothing is reserved. A 30 px text gives
    // 30 + 12 + 2 + 12 = 56, of which the box takes 44.
    return QFontMetrics(tagFont()).horizontalAdvance(m_tag.toUpper()) + 2 * kTagPadX + 2 + kColumnGap;
}

void HeadlineRow::setTag(const QString &tag)
{
    m_tag = tag;
    // The tag narrows the title, which may then need another line, so the layout has to ask for
    // the height again.
    updateGeometry();
    update();
}

int HeadlineRow::titleWidth(int width) const
{
    // A 300 px row with a 44 px age and no tag leaves 300 - 24 - 44 - 12 = 220 px; a 56 px tag
    // column cuts that to 164. The lower bound keeps the width positive in a very narrow row.
    return std::max(1, width - 2 * kPadX - ageWidth() - kColumnGap - tagWidth());
}

// The width here is that of the title column, as titleWidth gives it, not that of the row.
QStringList HeadlineRow::titleLines(int width) const
{
    const QString text = titleText();
    QTextLayout layout(text, titleFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line ends, so it must be set before the line's length is
        // read or the next line is created.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes the rest of the title, cut with an ellipsis when it does not fit.
            const QString rest = text.mid(line.textStart()).trimmed();
            lines.append(QFontMetrics(titleFont()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int HeadlineRow::heightForWidth(int width) const
{
    const int lines = std::max<qsizetype>(1, titleLines(titleWidth(width)).size());
    // Two lines make 36 + 2 + 15 = 53 px, hence a row of 69 with the padding, unless the age
    // column is taller; one line makes 35 and a row of 51.
    const int block = int(std::ceil(lines * kTitleLineHeight)) + kPublisherGap + publisherLineHeight();
    const int age = kAgeDrop + QFontMetrics(ageFont()).height();
    return 2 * kPadY + std::max(block, age);
}

QSize HeadlineRow::sizeHint() const
{
    const int width = 2 * kPadX + ageWidth() + kColumnGap + QFontMetrics(titleFont()).horizontalAdvance(titleText());
    // A long title would ask for its full length on one line; the cap lets it wrap instead, and
    // the height is worked out for the capped width.
    const int preferred = std::min(width, 480);
    return {preferred, heightForWidth(preferred)};
}

QSize HeadlineRow::minimumSizeHint() const
{
    const int width = 2 * kPadX + ageWidth() + kColumnGap + 40;
    return {width, heightForWidth(width)};
}

void HeadlineRow::paintEvent(QPaintEvent *)
{
    // The age moves on with the clock; what a screen reader hears follows what is drawn.
    if (const QString spoken = spokenText(); spoken != accessibleName())
        setAccessibleName(spoken);

    QPainter painter(this);
    if (isHovered())
        painter.fillRect(rect(), ThemePalette::color(PaletteRole::Surface2));
    paintFocusRing(painter, QRectF(rect().adjusted(0, 0, -1, -1)));

    const int age = ageWidth();
    painter.setFont(ageFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg3));
    // The age sits 2 px lower than the title's first line and shares its centre line.
    const QRect ageRect(kPadX, kPadY + kAgeDrop, age, int(kTitleLineHeight));
    painter.drawText(ageRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ageText());

    if (!m_tag.isEmpty()) {
        // The symbol in a 16 px box with a --border-strong line, 1 px below the row's top.
        const QRect box(kPadX + age + kColumnGap, kPadY + 1, tagWidth() - kColumnGap, kTagHeight);
        painter.setPen(ThemePalette::color(PaletteRole::BorderStrong));
        // drawRect with a 1 px pen covers one pixel more than the rectangle's width and height,
        // hence the reduction.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setFont(tagFont());
        painter.setPen(ThemePalette::color(PaletteRole::Fg2));
        // The tag is passed as stored; the font's capitalization draws it in the capitals that
        // tagWidth measured.
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_tag);
    }

    const int left = kPadX + age + kColumnGap + tagWidth();
    const int width = titleWidth(this->width());
    painter.setFont(titleFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg));
    const QStringList lines = titleLines(width);
    double y = kPadY;
    for (const QString &line : lines) {
        painter.drawText(QRectF(left, y, width, kTitleLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += kTitleLineHeight;
    }

    const QFont publisher = publisherFont();
    painter.setFont(publisher);
    painter.setPen(ThemePalette::color(PaletteRole::Fg3));
    // Rounding up here matches heightForWidth: after two lines y is 43.75, so the publisher starts
    // at 44 + 2 = 46, ends at 61 and leaves the 8 px of bottom padding in a 69 px row.
    const QRect publisherRect(left, int(std::ceil(y)) + kPublisherGap, width, publisherLineHeight());
    painter.drawText(publisherRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(publisher).elidedText(publisherText().toUpper(), Qt::ElideRight, width));
}

void HeadlineRow::resizeEvent(QResizeEvent *event)
{
    // The title may now take one line more or less.
    updateGeometry();
    PaintedButton::resizeEvent(event);
}

} // namespace veltroa::views
