#include "ui/chart/price_chart.h"

#include "ui/chart/chart_axes.h"
#include "ui/chart/price_chart_accessible.h"
#include "ui/format.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace veltroa::ui {

namespace {

// The chart's own look, fixed apart from the theme's roles.
const QColor kBackground(0x09, 0x09, 0x0b);
const QColor kText(0xa1, 0xa1, 0xaa);
const QColor kGrid(0x18, 0x18, 0x1b);
const QColor kScaleBorder(0x27, 0x27, 0x2a);
const QColor kLine(0x34, 0xd3, 0x99);
const QColor kCrosshair(0x71, 0x71, 0x7b);
const QColor kTag(0x3f, 0x3f, 0x46);
const QColor kTagText(0xf4, 0xf4, 0xf5);
constexpr int kFontPx = 11;
constexpr qreal kLineWidth = 2;
constexpr int kTimeAxisHeight = 26;
constexpr int kAxisPadding = 8;
// The line keeps this far from the plot's sides when fitted, so its ends are not cut in half.
constexpr double kInnerMargin = 6;
// Share of the visible value range left free above and below the line.
constexpr double kValueMargin = 0.1;
constexpr int kPixelsPerPriceTick = 36;
constexpr int kPixelsPerTimeTick = 90;
constexpr double kWheelStep = 1.2;
// How far one notch of a sideways wheel moves the time axis.
constexpr double kWheelPanPixels = 60;
constexpr int kDragThreshold = 3;
// The closest zoom shows this many points.
constexpr double kMinimumPointsShown = 5;
constexpr double kIntradaySpacing = 0.75 * 86400;

const QString kHelp = QStringLiteral(
    "Ctrl+wheel or pinch to zoom, swipe sideways, Shift+wheel or drag to pan, double-click to fit. "
    "Keys: Left and Right move the crosshair, Home and End go to the ends, plus and minus zoom, 0 fits.");

bool finite(const SeriesPoint &point)
{
    return std::isfinite(point.time) && std::isfinite(point.value);
}

} // namespace

PriceChart::PriceChart(QWidget *parent)
    : QWidget(parent)
{
    installPriceChartAccessibility();
    setObjectName(QStringLiteral("priceChart"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(QStringLiteral("Price chart"));
    setToolTip(kHelp);
    setFont(numFont(kFontPx));
    updateAccessibleTexts();
}

PriceChart::~PriceChart() = default;

void PriceChart::setData(std::span<const SeriesPoint> points)
{
    m_times.clear();
    m_values.clear();
    m_times.reserve(points.size());
    m_values.reserve(points.size());
    for (const SeriesPoint &point : points) {
        if (finite(point)) {
            m_times.push_back(point.time);
            m_values.push_back(point.value);
        }
    }
    m_extents.build(m_values);
    m_dragFrom.reset();
    fitContent();
    updateAccessibleTexts();
    setCrosshair(std::nullopt);
    Q_EMIT dataChanged();
}

void PriceChart::fitContent()
{
    m_axisWidth = 0;
    if (m_times.empty()) {
        m_viewStart = 0;
        m_viewEnd = 1;
    } else if (!spansTime()) {
        // One moment: an hour either side of it.
        m_viewStart = m_times.front() - 3600;
        m_viewEnd = m_times.front() + 3600;
    } else {
        m_viewStart = m_times.front();
        m_viewEnd = m_times.back();
    }
    fitValues();
    invalidateLine();
}

bool PriceChart::spansTime() const
{
    return m_times.size() > 1 && m_times.back() > m_times.front();
}

bool PriceChart::isFitted() const
{
    return !spansTime() || (m_viewStart == m_times.front() && m_viewEnd == m_times.back());
}

void PriceChart::setCaption(const QString &caption)
{
    m_caption = caption;
    updateAccessibleTexts();
}

void PriceChart::setValueFormatter(ValueFormatter formatter)
{
    m_formatter = std::move(formatter);
    m_axisWidth = priceAxisWidth();
    updateAccessibleTexts();
    invalidateLine();
}

void PriceChart::setScaleDivisor(double divisor)
{
    divisor = std::isfinite(divisor) && divisor > 0 ? divisor : 1;
    if (divisor == m_scaleDivisor)
        return;
    m_scaleDivisor = divisor;
    m_axisWidth = priceAxisWidth();
    invalidateLine();
    update();
}

double PriceChart::minimumSpan() const
{
    if (!spansTime())
        return 0;
    const double full = m_times.back() - m_times.front();
    return std::min(full, full / double(m_times.size() - 1) * kMinimumPointsShown);
}

void PriceChart::setView(double start, double end)
{
    if (!spansTime())
        return;
    const double first = m_times.front();
    const double last = m_times.back();
    const double span = std::clamp(end - start, minimumSpan(), last - first);
    start = std::clamp(start, first, last - span);
    if (start == m_viewStart && start + span == m_viewEnd)
        return;
    m_viewStart = start;
    m_viewEnd = start + span;
    fitValues();
    invalidateLine();
}

void PriceChart::zoomAt(double x, double factor)
{
    if (!spansTime() || !(factor > 0))
        return;
    const QRectF plot = plotRect();
    const double inner = std::max(1.0, plot.width() - 2 * kInnerMargin);
    const double fraction = std::clamp((x - plot.left() - kInnerMargin) / inner, 0.0, 1.0);
    const double anchor = m_viewStart + fraction * (m_viewEnd - m_viewStart);
    const double span = (m_viewEnd - m_viewStart) / factor;
    setView(anchor - fraction * span, anchor + (1 - fraction) * span);
    // A wider price scale moves the plot's edge: the anchor goes back under the pointer.
    const QRectF after = plotRect();
    if (after.width() != plot.width()) {
        const double moved =
            std::clamp((x - after.left() - kInnerMargin) / (after.width() - 2 * kInnerMargin), 0.0, 1.0);
        const double kept = m_viewEnd - m_viewStart;
        setView(anchor - moved * kept, anchor + (1 - moved) * kept);
    }
}

std::size_t PriceChart::firstAtOrAfter(double time) const
{
    return std::size_t(std::lower_bound(m_times.begin(), m_times.end(), time) - m_times.begin());
}

void PriceChart::fitValues()
{
    if (m_times.empty()) {
        m_valueLow = 0;
        m_valueHigh = 1;
        m_axisWidth = priceAxisWidth();
        return;
    }
    std::size_t begin = firstAtOrAfter(m_viewStart);
    std::size_t end = std::max(firstAtOrAfter(std::nextafter(m_viewEnd, INFINITY)), begin);
    // A window that falls between two points is fitted to those two.
    if (begin == end) {
        begin = begin > 0 ? begin - 1 : 0;
        end = std::min(end + 1, m_times.size());
    }
    const ExtentPyramid::Extent extent = m_extents.extent(begin, end);
    double pad = (extent.max - extent.min) * kValueMargin;
    if (pad == 0)
        pad = std::max(std::fabs(extent.max) * 0.01, 0.01);
    m_valueLow = extent.min - pad;
    m_valueHigh = extent.max + pad;
    // While zooming and panning the scale only widens, so the plot does not twitch under the pointer.
    m_axisWidth = std::max(m_axisWidth, priceAxisWidth());
}

int PriceChart::priceAxisWidth() const
{
    const double d = m_scaleDivisor;
    const PriceTicks ticks = ui::priceTicks(m_valueLow / d, m_valueHigh / d, 8);
    const QFontMetrics metrics(font());
    // The crosshair's tag writes the value in full on the same scale.
    const int widest =
        std::max({metrics.horizontalAdvance(priceLabel(m_valueHigh / d, ticks.decimals)),
                  metrics.horizontalAdvance(priceLabel(m_valueLow / d, ticks.decimals)),
                  metrics.horizontalAdvance(valueText(m_valueHigh)), metrics.horizontalAdvance(valueText(m_valueLow))});
    return std::max(48, widest + 2 * kAxisPadding);
}

QRectF PriceChart::plotRect() const
{
    return QRectF(0, 0, std::max(1, width() - m_axisWidth), std::max(1, height() - kTimeAxisHeight));
}

double PriceChart::xForTime(double time) const
{
    const QRectF plot = plotRect();
    const double inner = plot.width() - 2 * kInnerMargin;
    return plot.left() + kInnerMargin + (time - m_viewStart) / (m_viewEnd - m_viewStart) * inner;
}

double PriceChart::yForValue(double value) const
{
    const QRectF plot = plotRect();
    return plot.top() + (m_valueHigh - value) / (m_valueHigh - m_valueLow) * plot.height();
}

std::vector<PriceChart::Column> PriceChart::columns() const
{
    std::vector<Column> result;
    if (m_times.empty())
        return result;
    const QRectF plot = plotRect();
    const int count = int(plot.width());
    const double inner = plot.width() - 2 * kInnerMargin;
    const double secondsPerPixel = (m_viewEnd - m_viewStart) / inner;
    const auto timeAt = [&](int column) { return m_viewStart + (column - kInnerMargin) * secondsPerPixel; };
    result.resize(std::size_t(count));
    std::size_t begin = firstAtOrAfter(timeAt(0));
    for (int c = 0; c < count; ++c) {
        // The last column takes everything up to the plot's right edge.
        const std::size_t end =
            c + 1 == count ? firstAtOrAfter(std::nextafter(timeAt(count), INFINITY)) : firstAtOrAfter(timeAt(c + 1));
        Column &column = result[std::size_t(c)];
        column.first = int(begin);
        column.end = int(std::max(begin, end));
        if (column.end > column.first) {
            const ExtentPyramid::Extent extent = m_extents.extent(begin, std::size_t(column.end));
            column.min = extent.min;
            column.max = extent.max;
        }
        begin = std::max(begin, end);
    }
    return result;
}

void PriceChart::invalidateLine()
{
    m_lineValid = false;
    update();
}

void PriceChart::buildLine()
{
    m_runs.clear();
    m_runStarts.clear();
    m_bands.clear();
    m_lineValid = true;
    if (m_times.empty())
        return;
    const std::vector<Column> reduced = columns();
    const QRectF plot = plotRect();
    const double xScale = (plot.width() - 2 * kInnerMargin) / (m_viewEnd - m_viewStart);
    const double xOffset = plot.left() + kInnerMargin - m_viewStart * xScale;
    const double yScale = -plot.height() / (m_valueHigh - m_valueLow);
    const double yOffset = plot.top() - m_valueHigh * yScale;
    const auto y = [&](double value) { return yOffset + value * yScale; };
    const auto vertex = [&](std::size_t index) {
        return QPointF(xOffset + m_times[index] * xScale, y(m_values[index]));
    };

    // Sparse stretches are polylines through the points themselves; a column that holds two points
    // or more is a vertical band from its lowest to its highest value, which is what a 2 px line
    // through all of them would cover. The band also takes in the step from a band just left of it.
    bool inRun = false;
    const auto extendRun = [&](QPointF from, QPointF to) {
        if (!inRun) {
            m_runStarts.push_back(int(m_runs.size()));
            m_runs.push_back(from);
            inRun = true;
        }
        m_runs.push_back(to);
    };
    std::optional<QPointF> previous;
    int previousColumn = -2;
    bool previousWasBand = false;
    for (std::size_t c = 0; c < reduced.size(); ++c) {
        const Column &column = reduced[c];
        if (column.end == column.first)
            continue;
        const QPointF first = vertex(std::size_t(column.first));
        // The line comes in from the point before the window.
        if (!previous && column.first > 0)
            previous = vertex(std::size_t(column.first - 1));
        if (column.end - column.first == 1) {
            if (previous)
                extendRun(*previous, first);
            else
                inRun = false;
            previous = first;
            previousWasBand = false;
        } else {
            double top = std::min(y(column.max), first.y());
            double bottom = std::max(y(column.min), first.y());
            if (previous && previousColumn == int(c) - 1 && previousWasBand) {
                top = std::min(top, previous->y());
                bottom = std::max(bottom, previous->y());
            } else if (previous) {
                extendRun(*previous, first);
            }
            inRun = false;
            const int x = int(plot.left()) + int(c);
            const int bandTop = int(std::floor(top - kLineWidth / 2));
            const int bandBottom = int(std::ceil(bottom + kLineWidth / 2));
            m_bands.emplace_back(x, bandTop, int(kLineWidth), std::max(1, bandBottom - bandTop));
            previous = vertex(std::size_t(column.end - 1));
            previousWasBand = true;
        }
        previousColumn = int(c);
        m_lastShown = column.end - 1;
    }
    if (!previous) {
        // Nothing inside the window: the line between the two points around it crosses it.
        const std::size_t after = firstAtOrAfter(m_viewStart);
        if (after > 0 && after < m_times.size()) {
            inRun = false;
            extendRun(vertex(after - 1), vertex(after));
        }
        return;
    }
    if (std::size_t(m_lastShown + 1) < m_times.size()) {
        // On to the point after the window; a band ends the run it would have continued.
        if (previousWasBand)
            inRun = false;
        extendRun(*previous, vertex(std::size_t(m_lastShown + 1)));
    }
}

bool PriceChart::intraday() const
{
    if (m_times.size() < 2)
        return true;
    return (m_times.back() - m_times.front()) / double(m_times.size() - 1) < kIntradaySpacing;
}

QString PriceChart::valueText(double value) const
{
    return m_formatter ? m_formatter(value) : formatNumber(value, 4);
}

QString PriceChart::summaryText() const
{
    const QString prefix = m_caption.isEmpty() ? QString() : m_caption + u": ";
    if (m_times.empty())
        return prefix + u"no data";
    const auto count = m_times.size();
    const ExtentPyramid::Extent extent = m_extents.extent(0, count);
    if (count == 1)
        return prefix + u"1 point, " + valueText(m_values.front());
    return prefix + QString::number(count) + u" points, from " + valueText(m_values.front()) + u" to "
        + valueText(m_values.back()) + u", low " + valueText(extent.min) + u", high " + valueText(extent.max);
}

QString PriceChart::crosshairText() const
{
    if (!m_crosshair)
        return {};
    const SeriesPoint at = point(*m_crosshair);
    return pointTimeLabel(at.time, intraday()) + u", " + valueText(at.value);
}

void PriceChart::updateAccessibleTexts()
{
    setAccessibleDescription(summaryText());
}

std::optional<int> PriceChart::nearestIndex(double x) const
{
    if (m_times.empty())
        return std::nullopt;
    const QRectF plot = plotRect();
    const double inner = plot.width() - 2 * kInnerMargin;
    const double time = m_viewStart + (x - plot.left() - kInnerMargin) / inner * (m_viewEnd - m_viewStart);
    const std::size_t after = firstAtOrAfter(time);
    if (after == 0)
        return 0;
    if (after == m_times.size())
        return int(after - 1);
    return int(time - m_times[after - 1] <= m_times[after] - time ? after - 1 : after);
}

void PriceChart::setCrosshair(std::optional<int> index)
{
    if (index == m_crosshair)
        return;
    m_crosshair = index;
    update();
    notifyCrosshairMoved(this);
    Q_EMIT crosshairMoved();
}

void PriceChart::showPoint(int index)
{
    const double time = m_times[std::size_t(index)];
    const double span = m_viewEnd - m_viewStart;
    if (time < m_viewStart)
        setView(time, time + span);
    else if (time > m_viewEnd)
        setView(time - span, time);
    setCrosshair(index);
}

PriceTicks PriceChart::priceTicks() const
{
    if (m_times.empty())
        return {};
    // Round numbers of the scale's unit, placed back in the values' own.
    const double d = m_scaleDivisor;
    PriceTicks ticks =
        ui::priceTicks(m_valueLow / d, m_valueHigh / d, std::max(2, int(plotRect().height()) / kPixelsPerPriceTick));
    ticks.step *= d;
    for (double &value : ticks.values)
        value *= d;
    return ticks;
}

std::vector<TimeTick> PriceChart::timeTicks() const
{
    if (m_times.empty())
        return {};
    return ui::timeTicks(m_viewStart, m_viewEnd, std::max(2, int(plotRect().width()) / kPixelsPerTimeTick));
}

std::vector<PriceChart::AxisLabel> PriceChart::priceLabels() const
{
    std::vector<AxisLabel> labels;
    const QRectF plot = plotRect();
    const double height = fontMetrics().height();
    const double x = plot.right() + 1 + kAxisPadding;
    const PriceTicks ticks = priceTicks();
    for (const double value : ticks.values) {
        const double y = yForValue(value);
        // Labels that would run off the plot's top or bottom are left out.
        if (y >= height / 2 && y <= plot.bottom() - height / 2)
            labels.push_back(
                {priceLabel(value / m_scaleDivisor, ticks.decimals), QRectF(x, y - height / 2, width() - x, height)});
    }
    return labels;
}

std::vector<PriceChart::AxisLabel> PriceChart::timeLabels() const
{
    std::vector<AxisLabel> labels;
    const QRectF plot = plotRect();
    const QFontMetrics metrics = fontMetrics();
    double freeFrom = -1e9;
    for (const TimeTick &tick : timeTicks()) {
        // Centred on the tick, kept inside the plot, and left out where it would crowd the one before.
        const double w = metrics.horizontalAdvance(tick.label);
        const double x = std::clamp(xForTime(tick.time) - w / 2, 0.0, std::max(0.0, plot.right() - w));
        if (x < freeFrom)
            continue;
        labels.push_back({tick.label, QRectF(x, plot.bottom() + 1, w, kTimeAxisHeight - 1)});
        freeFrom = x + w + 12;
    }
    return labels;
}

QRectF PriceChart::priceScaleRect() const
{
    const QRectF plot = plotRect();
    return QRectF(plot.right() + 1, 0, width() - plot.right() - 1, plot.bottom() + 1);
}

QRectF PriceChart::timeScaleRect() const
{
    const QRectF plot = plotRect();
    return QRectF(0, plot.bottom() + 1, plot.right() + 1, height() - plot.bottom() - 1);
}

void PriceChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const QRectF plot = plotRect();
    const QFontMetrics metrics(font());

    // Grid lines at the ticks. With no data there is nothing to label: the grid is spaced evenly.
    painter.setPen(QPen(kGrid, 1));
    if (m_times.empty()) {
        for (int i = 1; i < 6; ++i)
            painter.drawLine(QPointF(0, std::round(plot.height() * i / 6) + 0.5),
                             QPointF(plot.right(), std::round(plot.height() * i / 6) + 0.5));
        for (int i = 1; i < 8; ++i)
            painter.drawLine(QPointF(std::round(plot.width() * i / 8) + 0.5, 0),
                             QPointF(std::round(plot.width() * i / 8) + 0.5, plot.bottom()));
    }
    for (const double value : priceTicks().values) {
        const double y = std::round(yForValue(value)) + 0.5;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (const TimeTick &tick : timeTicks()) {
        const double x = std::round(xForTime(tick.time)) + 0.5;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    // The line, clipped to the plot. Qt's stroker is slow for wide pens over long polylines, so the
    // 2 px line is four 1 px antialiased passes half a pixel apart, which draw the same shape.
    if (!m_lineValid)
        buildLine();
    painter.save();
    painter.setClipRect(plot);
    for (const QRect &band : m_bands)
        painter.fillRect(band, kLine);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kLine, 1));
    for (const QPointF offset : {QPointF(0.5, 0), QPointF(-0.5, 0), QPointF(0, 0.5), QPointF(0, -0.5)}) {
        painter.setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
        for (std::size_t run = 0; run < m_runStarts.size(); ++run) {
            const int from = m_runStarts[run];
            const int to = run + 1 < m_runStarts.size() ? m_runStarts[run + 1] : int(m_runs.size());
            painter.drawPolyline(m_runs.data() + from, to - from);
        }
    }
    painter.restore();
    if (m_times.size() == 1) {
        // A single point has no line to draw through it.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kLine);
        painter.drawEllipse(QPointF(xForTime(m_times.front()), yForValue(m_values.front())), kLineWidth, kLineWidth);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    // Scales: their border lines, then their labels.
    painter.setPen(QPen(kScaleBorder, 1));
    painter.drawLine(QPointF(plot.right() + 0.5, 0), QPointF(plot.right() + 0.5, height()));
    painter.drawLine(QPointF(0, plot.bottom() + 0.5), QPointF(plot.right(), plot.bottom() + 0.5));
    painter.setPen(kText);
    for (const AxisLabel &label : priceLabels())
        painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    for (const AxisLabel &label : timeLabels())
        painter.drawText(label.rect, Qt::AlignCenter, label.text);

    if (m_crosshair) {
        const SeriesPoint at = point(*m_crosshair);
        const double x = xForTime(at.time);
        const double y = yForValue(at.value);
        painter.save();
        painter.setClipRect(plot);
        painter.setPen(QPen(kCrosshair, 1, Qt::DashLine));
        painter.drawLine(QPointF(std::round(x) + 0.5, plot.top()), QPointF(std::round(x) + 0.5, plot.bottom()));
        painter.drawLine(QPointF(plot.left(), std::round(y) + 0.5), QPointF(plot.right(), std::round(y) + 0.5));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kBackground, 2));
        painter.setBrush(kLine);
        painter.drawEllipse(QPointF(x, y), 4, 4);
        painter.restore();

        const auto tag = [&](const QRectF &box, const QString &text) {
            painter.fillRect(box, kTag);
            painter.setPen(kTagText);
            painter.drawText(box, Qt::AlignCenter, text);
        };
        const QString value = valueText(at.value);
        const double tagHeight = metrics.height() + 4;
        tag(QRectF(plot.right() + 1, std::clamp(y - tagHeight / 2, 0.0, plot.bottom() - tagHeight),
                   width() - plot.right() - 1, tagHeight),
            value);
        const QString time = pointTimeLabel(at.time, intraday());
        const double timeWidth = metrics.horizontalAdvance(time) + 12;
        tag(QRectF(std::clamp(x - timeWidth / 2, 0.0, std::max(0.0, plot.right() - timeWidth)), plot.bottom() + 1,
                   timeWidth, kTimeAxisHeight - 1),
            time);
    }

    if (m_focusVisible.isShown(this)) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(ThemePalette::color(PaletteRole::Accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PriceChart::resizeEvent(QResizeEvent *event)
{
    m_lineValid = false;
    QWidget::resizeEvent(event);
}

void PriceChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        m_dragViewStart = m_viewStart;
        m_dragged = false;
    }
    QWidget::mousePressEvent(event);
}

void PriceChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        const double dx = at.x() - m_dragFrom->x();
        m_dragged = m_dragged || std::fabs(dx) >= kDragThreshold;
        if (m_dragged) {
            const double span = m_viewEnd - m_viewStart;
            const double inner = std::max(1.0, plotRect().width() - 2 * kInnerMargin);
            const double start = m_dragViewStart - dx / inner * span;
            setView(start, start + span);
            setCursor(Qt::ClosedHandCursor);
        }
    }
    setCrosshair(plotRect().contains(at) ? nearestIndex(at.x()) : std::nullopt);
}

void PriceChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void PriceChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        fitContent();
        update();
    }
}

void PriceChart::wheelEvent(QWheelEvent *event)
{
    // The plain wheel belongs to the page the chart sits in, so scrolling never stops under the
    // chart: only Ctrl+wheel zooms, and a sideways wheel or swipe (Shift+wheel on a plain mouse) pans.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QPoint angle = event->angleDelta();
    if (modifiers & Qt::ControlModifier) {
        const double steps = angle.y() / 120.0;
        if (steps != 0)
            zoomAt(event->position().x(), std::pow(kWheelStep, steps));
        event->accept();
        return;
    }
    // Shift turns a plain mouse's wheel sideways; a trackpad says how far it moved in pixels.
    const bool shifted = (modifiers & Qt::ShiftModifier) && angle.x() == 0;
    double sideways = 0;
    if (shifted)
        sideways = angle.y() / 120.0 * kWheelPanPixels;
    else if (std::abs(angle.x()) > std::abs(angle.y()))
        sideways = event->pixelDelta().isNull() ? angle.x() / 120.0 * kWheelPanPixels : event->pixelDelta().x();
    if (sideways == 0) {
        event->ignore();
        return;
    }
    panByPixels(sideways);
    event->accept();
}

bool PriceChart::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAt(mapFromGlobal(gesture->globalPosition()).x(), 1 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void PriceChart::panByPixels(double pixels)
{
    // Content follows the fingers: a swipe to the right brings earlier times in from the left.
    const double span = m_viewEnd - m_viewStart;
    const double inner = std::max(1.0, plotRect().width() - 2 * kInnerMargin);
    const double start = m_viewStart - pixels / inner * span;
    setView(start, start + span);
    update();
}

void PriceChart::leaveEvent(QEvent *event)
{
    if (!m_dragFrom)
        setCrosshair(std::nullopt);
    QWidget::leaveEvent(event);
}

void PriceChart::keyPressEvent(QKeyEvent *event)
{
    const int last = pointCount() - 1;
    if (last < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto visibleEdge = [&](bool latest) {
        const std::size_t begin = firstAtOrAfter(m_viewStart);
        const std::size_t end = firstAtOrAfter(std::nextafter(m_viewEnd, INFINITY));
        return latest ? int(std::max<std::size_t>(end, 1) - 1) : int(std::min<std::size_t>(begin, std::size_t(last)));
    };
    switch (event->key()) {
    case Qt::Key_Left:
        showPoint(m_crosshair ? std::max(0, *m_crosshair - 1) : visibleEdge(true));
        break;
    case Qt::Key_Right:
        showPoint(m_crosshair ? std::min(last, *m_crosshair + 1) : visibleEdge(false));
        break;
    case Qt::Key_Home:
        showPoint(0);
        break;
    case Qt::Key_End:
        showPoint(last);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus: {
        const QRectF plot = plotRect();
        const double x = m_crosshair ? xForTime(m_times[std::size_t(*m_crosshair)]) : plot.center().x();
        zoomAt(x, event->key() == Qt::Key_Minus ? 1 / kWheelStep : kWheelStep);
        break;
    }
    case Qt::Key_0:
        fitContent();
        break;
    case Qt::Key_Escape:
        if (!m_crosshair) {
            QWidget::keyPressEvent(event);
            return;
        }
        setCrosshair(std::nullopt);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PriceChart::focusInEvent(QFocusEvent *event)
{
    m_focusVisible.focusIn(event);
    update();
    QWidget::focusInEvent(event);
}

void PriceChart::focusOutEvent(QFocusEvent *event)
{
    m_focusVisible.focusOut();
    update();
    QWidget::focusOutEvent(event);
}

QSize PriceChart::sizeHint() const
{
    return {640, 360};
}

QSize PriceChart::minimumSizeHint() const
{
    return {160, 120};
}

} // namespace veltroa::ui
