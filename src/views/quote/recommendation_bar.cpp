// SPDX-License-Identifier: Apache-2.0
#include "views/quote/recommendation_bar.h"

#include "ui/format.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Draws a rule, a caption, a bar split by share and a row of counts for one tally of five ratings.
// setTally() stores the counts in the order of kRatings, and every later step pairs the two by
// index. segments() turns the counts into coloured rectangles inside barRect(), and both painting
// and the tooltips use them, so the pointer hits what is drawn. The heights below stack from the
// top down and also make up the size hint.
constexpr int kAboveLine = 12;
constexpr int kBelowLine = 12;
constexpr int kCaptionGap = 6;
constexpr int kBarHeight = 6;
constexpr int kCountsGap = 4;
constexpr int kCountPx = 9;

struct Rating
{
    const char *label;
    const char *spoken;
    PaletteRole role;
    double opacity;
};

// The order must match the one in which setTally() fills the counts. Buy and sell share a colour
// role with their strong forms and differ from them by opacity alone.
constexpr std::array<Rating, 5> kRatings = {
    Rating{"S.Buy", "strong buy", PaletteRole::Gain, 1.0}, Rating{"Buy", "buy", PaletteRole::Gain, 0.6},
    Rating{"Hold", "hold", PaletteRole::Flat, 1.0}, Rating{"Sell", "sell", PaletteRole::Loss, 0.6},
    Rating{"S.Sell", "strong sell", PaletteRole::Loss, 1.0}};

QFont countCaptionFont()
{
    return ui::captionFont(kCountPx, ui::metrics::trackingWider);
}

QFont countFont()
{
    return ui::numFont(kCountPx);
}

} // namespace

RecommendationBar::RecommendationBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recommendationBar"));
    // With a fixed vertical policy the hint's height is the height the widget gets, so sizeHint()
    // has to cover everything painted.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Breakdown"));
    // Gives the widget a spoken description before the first tally arrives.
    setTally({});
}

void RecommendationBar::setTally(const service::RecommendationTally &tally)
{
    m_counts = {tally.strongBuy, tally.buy, tally.hold, tally.sell, tally.strongSell};
    QStringList spoken;
    // Ratings with a zero count are spoken too, though they get no segment in the bar.
    for (std::size_t i = 0; i < kRatings.size(); ++i)
        spoken << QString::fromLatin1(kRatings[i].spoken) + u' ' + ui::formatShortest(m_counts[i]);
    setAccessibleDescription(spoken.join(QStringLiteral(", ")));
    update();
}

QRectF RecommendationBar::barRect() const
{
    const int captionHeight = QFontMetrics(ui::labelFont()).height();
    // The caption's height comes from the font; if it is 14 px, the bar's top is at 12 + 1 + 12 +
    // 14 + 6 = 45 and its bottom at 51.
    return QRectF(0, kAboveLine + 1 + kBelowLine + captionHeight + kCaptionGap, width(), kBarHeight);
}

QList<RecommendationBar::Segment> RecommendationBar::segments() const
{
    double total = 0;
    for (const double count : m_counts)
        total += count;
    // Keeps the division below defined for an empty tally, which then yields no segments.
    if (total == 0)
        total = 1;
    const QRectF bar = barRect();
    QList<Segment> result;
    double x = bar.left();
    for (std::size_t i = 0; i < kRatings.size(); ++i) {
        if (!(m_counts[i] > 0))
            continue;
        // Counts of 5, 10, 5, 0 and 0 on a bar 200 px wide give shares of 0.25, 0.5 and 0.25,
        // placed at 0 to 50, 50 to 150 and 150 to 200.
        const double share = m_counts[i] / total;
        result.append({kRatings[i].role, kRatings[i].opacity, m_counts[i], share,
                       QRectF(x, bar.top(), share * bar.width(), bar.height())});
        x += share * bar.width();
    }
    return result;
}

QStringList RecommendationBar::countLabels() const
{
    // Same texts and order as the pairs paintEvent() draws under the bar.
    QStringList labels;
    for (std::size_t i = 0; i < kRatings.size(); ++i)
        labels << QString::fromLatin1(kRatings[i].label) + u' ' + ui::formatShortest(m_counts[i]);
    return labels;
}

QSize RecommendationBar::sizeHint() const
{
    const int counts = std::max(QFontMetrics(countCaptionFont()).height(), QFontMetrics(countFont()).height());
    return {200, int(barRect().bottom()) + kCountsGap + counts};
}

QSize RecommendationBar::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

bool RecommendationBar::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (const Segment &segment : segments()) {
            // Three extra pixels above and below turn the 6 px bar into a 12 px target. The same
            // rectangle goes to showText(), so the tip closes once the pointer leaves it.
            const QRectF target = segment.rect.adjusted(0, -3, 0, 3);
            if (target.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), ui::formatShortest(segment.count), this, target.toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void RecommendationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, kAboveLine, width(), 1), ThemePalette::color(PaletteRole::Border));

    const QFont caption = ui::labelFont();
    painter.setFont(caption);
    painter.setPen(ThemePalette::color(PaletteRole::Fg3));
    const int captionTop = kAboveLine + 1 + kBelowLine;
    painter.drawText(QRect(0, captionTop, width(), QFontMetrics(caption).height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Breakdown"));

    // Segments inside the bar's rounded outline; nothing is drawn outside it.
    const QRectF bar = barRect();
    // The clip is undone by restore(); left in place, it would cut away the counts drawn below the
    // bar.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(bar, ui::metrics::radiusSmall, ui::metrics::radiusSmall);
    painter.setClipPath(outline);
    for (const Segment &segment : segments())
        painter.fillRect(segment.rect, ui::withOpacity(ThemePalette::color(segment.role), segment.opacity));
    painter.restore();

    // Five label-and-count pairs: the first at the left edge, the last at the right, evenly between.
    const QFont labelFont = countCaptionFont();
    const QFont numberFont = countFont();
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics numberMetrics(numberFont);
    // Labels and numbers use different fonts, so the larger ascent sets one baseline for both.
    const int baseline = int(bar.bottom()) + kCountsGap + std::max(labelMetrics.ascent(), numberMetrics.ascent());
    std::array<int, 5> widths{};
    int used = 0;
    for (std::size_t i = 0; i < kRatings.size(); ++i) {
        // Measured with its trailing space, exactly as drawn below, so the number starts where the
        // label's advance ends.
        widths[i] = labelMetrics.horizontalAdvance(QString::fromLatin1(kRatings[i].label) + u' ')
            + numberMetrics.horizontalAdvance(ui::formatShortest(m_counts[i]));
        used += widths[i];
    }
    // The free width is shared among the four gaps: 300 px with 200 used leaves 25 each. When the
    // pairs need more than the width, the gap stops at zero instead of making them overlap.
    const double gap = std::max(0.0, double(width() - used) / double(kRatings.size() - 1));
    double x = 0;
    for (std::size_t i = 0; i < kRatings.size(); ++i) {
        const QString label = QString::fromLatin1(kRatings[i].label) + u' ';
        painter.setFont(labelFont);
        painter.setPen(ThemePalette::color(PaletteRole::Fg3));
        painter.drawText(QPointF(x, baseline), label);
        painter.setFont(numberFont);
        painter.setPen(ThemePalette::color(PaletteRole::Fg2));
        painter.drawText(QPointF(x + labelMetrics.horizontalAdvance(label), baseline), ui::formatShortest(m_counts[i]));
        x += widths[i] + gap;
    }
}

} // namespace veltroa::views
