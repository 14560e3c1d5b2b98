// SPDX-License-Identifier: Apache-2.0
#include "ui/chart/price_chart.h"

#include "ui/chart/chart_axes.h"
#include "ui/chart/price_chart_accessible.h"
#include "ui/chart/vector_clones.h"
#include "ui/format.h"
#include "ui/spoken.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltroa::ui {

namespace {

// The chart's own look, apart from the theme's roles; drawn through themed() to follow the theme.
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
constexpr qreal kAverageWidth = 1;
constexpr int kLegendSwatch = 8;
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

// setData drops points that fail this, as a single NaN or infinity would spoil the value range or
// the order that the binary searches rely on.
bool finite(const SeriesPoint &point)
{
    return std::isfinite(point.time) && std::isfinite(point.value);
}

std::size_t indexAtOrAfter(std::span<const double> times, double time)
{
    return std::size_t(std::lower_bound(times.begin(), times.end(), time) - times.begin());
}

// The value as percent change from `base`, the first value of its line.
double percentFrom(double base, double value)
{
    return (value / base - 1) * 100;
}

// The divisions dominate the averages' cost, so they go through the widest vectors the processor
// has; a vector division rounds each lane exactly as the scalar one does.
VELTROA_VECTOR_CLONES void meansOfDifferences(const double *high, const double *low, double *out, std::size_t count,
                                              double divisor)
{
    constexpr std::size_t kLanes = 8;
    using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Lanes h;
        Lanes l;
        std::memcpy(&h, high + i, sizeof h);
        std::memcpy(&l, low + i, sizeof l);
        const Lanes mean = (h - l) / divisor;
        std::memcpy(out + i, &mean, sizeof mean);
    }
    for (; i < count; ++i)
        out[i] = (high[i] - low[i]) / divisor;
}

bool darkBackground(const QColor &background)
{
    return background.lightnessF() < 0.5;
}

} // namespace

// One line of the chart: its times and own values (borrowed from the series or held), the values as
// drawn (the own ones, or their percent change while comparing) and their extremes, and the reduced
// drawing for the current view.
struct PriceChart::Line
{
    QString name;
    // The number of points an average takes; 0 for the series and the comparisons.
    int window = 0;
    // A comparison's own times, and their axis positions while on trading time.
    std::vector<double> ownRealTimes;
    std::vector<double> ownTimes;
    std::vector<double> ownValues;
    std::span<const double> times;
    std::span<const double> values;
    // Extremes of the own values. What is drawn is value × scale + offset: the percent change from
    // the first value is such a line, so comparing costs no pass over the points.
    ExtentPyramid extents;
    double scale = 1;
    double offset = 0;
    // Not while comparing a line whose change cannot be told (it has no point, or starts at 0).
    bool drawn = false;
    std::optional<double> change;

    std::size_t size() const { return drawn ? values.size() : 0; }
    double shown(std::size_t index) const { return values[index] * scale + offset; }
    ExtentPyramid::Extent shownExtent(std::size_t begin, std::size_t end) const
    {
        const ExtentPyramid::Extent own = extents.extent(begin, end);
        const double a = own.min * scale + offset;
        const double b = own.max * scale + offset;
        return {std::min(a, b), std::max(a, b)};
    }

    // Polylines (runs, each starting at an index of runStarts) and one band per crowded pixel column.
    std::vector<QPointF> runs;
    std::vector<int> runStarts;
    std::vector<QRect> bands;

    // The value drawn at `time`: that of the last point at or before it.
    std::optional<double> shownAt(double time) const
    {
        const auto after = std::size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin());
        if (after == 0 || size() == 0)
            return std::nullopt;
        return shown(after - 1);
    }
};

PriceChart::PriceChart(QWidget *parent)
    : QWidget(parent)
    , m_series(std::make_unique<Line>())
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
    // Every point is written and only the finite ones are counted, so the loop does not branch;
    // storage as long as the last series' is written over in place.
    m_times.resize(points.size());
    m_values.resize(points.size());
    double *times = m_times.data();
    double *values = m_values.data();
    std::size_t kept = 0;
    for (const SeriesPoint &point : points) {
        times[kept] = point.time;
        values[kept] = point.value;
        kept += std::size_t(finite(point));
    }
    m_times.resize(kept);
    m_values.resize(kept);
    if (m_trading)
        m_realTimes = m_times;
    placeOnAxis();
    m_series->values = m_values;
    m_series->extents.build(m_values);
    m_series->name = m_seriesName;
    rebase(*m_series);
    rebuildDerived();
    m_dragFrom.reset();
    fitContent();
    updateAccessibleTexts();
    setCrosshair(std::nullopt);
    Q_EMIT dataChanged();
}

void PriceChart::rebuildDerived()
{
    // One pass over the series serves every average: each is a difference of two running sums, and
    // its extremes are reduced while its values are still in the cache. The sums go through a
    // window of kSumChunk values at a time, with the longest window's worth kept from the chunk
    // before, so the loops stay plain pointer passes.
    constexpr std::size_t kSumChunk = 4096;
    const std::size_t count = m_values.size();
    std::size_t longest = 0;
    for (const std::unique_ptr<Line> &average : m_averages) {
        const auto window = std::size_t(average->window);
        average->times = {};
        // Resized, not cleared: a new series as long as the last one is written over in place.
        average->ownValues.resize(count >= window ? count - window + 1 : 0);
        if (count >= window) {
            average->times = std::span<const double>(m_times).subspan(window - 1);
            longest = std::max(longest, window);
        }
        average->values = average->ownValues;
        average->extents.start(average->values);
    }
    if (longest > 0) {
        // m_sums[k] is the sum of the first (base + k) values.
        m_sums.resize(longest + kSumChunk);
        double *sums = m_sums.data();
        sums[longest - 1] = 0;
        double sum = 0;
        const double *values = m_values.data();
        for (std::size_t from = 0; from < count; from += kSumChunk) {
            const std::size_t to = std::min(count, from + kSumChunk);
            // The sums of the first from + 1 … to values.
            double *next = sums + longest;
            for (std::size_t i = from; i < to; ++i) {
                sum += values[i];
                next[i - from] = sum;
            }
            // base: how many values sums[0] counts (below 0 only for entries never read).
            const auto base = std::ptrdiff_t(from + 1) - std::ptrdiff_t(longest);
            for (const std::unique_ptr<Line> &average : m_averages) {
                const auto window = std::size_t(average->window);
                if (count < window || to < window)
                    continue;
                const std::size_t firstEnd = std::max(window, from + 1);
                const double *high = sums + (std::ptrdiff_t(firstEnd) - base);
                const double *low = high - window;
                double *out = average->ownValues.data() + (firstEnd - window);
                meansOfDifferences(high, low, out, to - firstEnd + 1, double(window));
                average->extents.reduceUpTo(to - window + 1);
            }
            std::copy(sums + (to - from), sums + (to - from) + longest, sums);
        }
    }
    for (const std::unique_ptr<Line> &average : m_averages) {
        average->extents.finish();
        rebase(*average);
    }
}

void PriceChart::rebase(Line &line) const
{
    // An average goes from the series' first value, so that it stays on the series it smooths.
    const bool average = line.window > 0;
    const std::span<const double> from = average ? std::span<const double>(m_values) : line.values;
    const double base = from.empty() ? 0 : from.front();
    line.change = !average && base != 0 && line.values.size() > 1 ? std::optional(percentFrom(base, line.values.back()))
                                                                  : std::nullopt;
    line.drawn = !line.values.empty() && (!comparing() || base != 0);
    line.scale = comparing() && base != 0 ? 100 / base : 1;
    line.offset = comparing() && base != 0 ? -100 : 0;
}
void PriceChart::setAverages(std::vector<int> windows)
{
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    std::erase_if(windows, [](int window) { return window < 1; });
    if (windows == averages())
        return;
    m_averages.clear();
    for (const int window : windows) {
        auto line = std::make_unique<Line>();
        line->window = window;
        line->name = u"SMA " + QString::number(window);
        m_averages.push_back(std::move(line));
    }
    rebuildDerived();
    fitValues();
    invalidateLine();
    updateAccessibleTexts();
}

std::vector<int> PriceChart::averages() const
{
    std::vector<int> windows;
    for (const std::unique_ptr<Line> &average : m_averages)
        windows.push_back(average->window);
    return windows;
}

std::vector<SeriesPoint> PriceChart::averageShown(int window) const
{
    std::vector<SeriesPoint> points;
    for (const std::unique_ptr<Line> &average : m_averages) {
        if (average->window != window)
            continue;
        for (std::size_t i = 0; i < average->size(); ++i)
            points.push_back({average->times[i], average->shown(i)});
    }
    return points;
}

void PriceChart::setReferenceLevel(std::optional<double> value, const QString &name)
{
    if (value && !std::isfinite(*value))
        value.reset();
    m_reference = value;
    m_referenceName = name;
    fitValues();
    invalidateLine();
    updateAccessibleTexts();
}

void PriceChart::setSeriesName(const QString &name)
{
    m_seriesName = name;
    m_series->name = name;
    update();
    updateAccessibleTexts();
}

void PriceChart::setComparisons(std::vector<Comparison> comparisons)
{
    const bool wasComparing = comparing();
    m_comparisons.clear();
    for (Comparison &comparison : comparisons) {
        auto line = std::make_unique<Line>();
        line->name = comparison.name;
        for (const SeriesPoint &point : comparison.points) {
            if (finite(point)) {
                line->ownRealTimes.push_back(point.time);
                line->ownValues.push_back(point.value);
            }
        }
        line->times = line->ownRealTimes;
        if (m_trading) {
            line->ownTimes.resize(line->ownRealTimes.size());
            for (std::size_t i = 0; i < line->ownTimes.size(); ++i)
                line->ownTimes[i] = m_axis.toAxis(line->ownRealTimes[i]);
            line->times = line->ownTimes;
        }
        line->values = line->ownValues;
        line->extents.build(line->values);
        m_comparisons.push_back(std::move(line));
    }
    for (const std::unique_ptr<Line> &line : m_comparisons)
        rebase(*line);
    if (wasComparing != comparing()) {
        rebase(*m_series);
        for (const std::unique_ptr<Line> &average : m_averages)
            rebase(*average);
    }
    // The scale starts afresh in the other unit.
    if (wasComparing != comparing())
        m_axisWidth = 0;
    fitValues();
    invalidateLine();
    updateAccessibleTexts();
    Q_EMIT crosshairMoved();
}

std::vector<SeriesPoint> PriceChart::comparisonShown(int index) const
{
    std::vector<SeriesPoint> points;
    const Line &line = *m_comparisons[std::size_t(index)];
    for (std::size_t i = 0; i < line.size(); ++i)
        points.push_back({line.times[i], line.shown(i)});
    return points;
}

std::optional<double> PriceChart::comparisonChange(int index) const
{
    return m_comparisons[std::size_t(index)]->change;
}

std::optional<double> PriceChart::seriesChange() const
{
    return m_series->change;
}

double PriceChart::shownValue(int index) const
{
    const auto i = std::size_t(index);
    return m_series->drawn ? m_series->shown(i) : m_values[i];
}

void PriceChart::placeOnAxis()
{
    // The series' own times make the axis: on trading time its positions replace the times.
    if (m_trading) {
        m_axis.build(m_realTimes);
        m_times.resize(m_realTimes.size());
        for (std::size_t i = 0; i < m_times.size(); ++i)
            m_times[i] = m_axis.toAxis(m_realTimes[i]);
    }
    m_series->times = m_times;
    for (const std::unique_ptr<Line> &line : m_comparisons) {
        line->ownTimes.clear();
        line->times = line->ownRealTimes;
        if (!m_trading)
            continue;
        line->ownTimes.resize(line->ownRealTimes.size());
        for (std::size_t i = 0; i < line->ownTimes.size(); ++i)
            line->ownTimes[i] = m_axis.toAxis(line->ownRealTimes[i]);
        line->times = line->ownTimes;
    }
}

void PriceChart::setTradingTime(bool on, const QTimeZone &zone, const QString &zoneName)
{
    m_zone = on ? zone : QTimeZone::utc();
    m_zoneName = on ? zoneName : QString();
    if (on != m_trading) {
        if (on) {
            m_realTimes = m_times;
        } else {
            m_times = m_realTimes;
            m_realTimes.clear();
        }
        m_trading = on;
        placeOnAxis();
        // The averages share the series' times.
        rebuildDerived();
        fitContent();
        setCrosshair(std::nullopt);
    }
    invalidateLine();
    updateAccessibleTexts();
}

QString PriceChart::timeZoneName() const
{
    return m_trading && !m_zoneName.isEmpty() ? m_zoneName : QStringLiteral("UTC");
}

QString PriceChart::timeLabel(double time, bool withTime) const
{
    return m_trading ? pointTimeLabel(time, withTime, m_zone) : pointTimeLabel(time, withTime);
}

double PriceChart::shownLevel(double value) const
{
    if (!comparing())
        return value;
    return !m_values.empty() && m_values.front() != 0 ? percentFrom(m_values.front(), value) : NAN;
}

QColor PriceChart::comparisonColour(int index, const QColor &background)
{
    // From Okabe and Ito's palette for colour-blind readers: orange, sky blue and reddish purple
    // beside the series' green, the darker of each on a light background.
    static const QRgb dark[] = {0xffe69f00, 0xff56b4e9, 0xffcc79a7};
    static const QRgb light[] = {0xffd55e00, 0xff0072b2, 0xffaa4a88};
    const auto i = std::size_t(index) % std::size(dark);
    return QColor::fromRgba(darkBackground(background) ? dark[i] : light[i]);
}

QColor PriceChart::averageColour(int window, const QColor &background)
{
    // Pale, thin lines apart from the comparisons' colours: yellow, lavender and grey.
    const bool dark = darkBackground(background);
    if (window <= 20)
        return QColor::fromRgba(dark ? fixed::amber200 : fixed::amber700);
    if (window <= 50)
        return QColor::fromRgba(dark ? 0xffc4b5fd : 0xff6d28d9);
    return QColor::fromRgba(dark ? fixed::zinc400 : fixed::zinc600);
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
    // Assigned, not just widened as in fitValues, so a formatter with shorter texts gives the plot
    // its room back.
    m_axisWidth = priceAxisWidth();
    updateAccessibleTexts();
    invalidateLine();
}

// Affects the numbers on the price scale; valueText is still given the undivided value. Zero,
// negative and non-finite divisors fall back to 1, so the divisions by m_scaleDivisor need no
// checks of their own.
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

// Five average spacings, but no more than the whole series: 101 points over 100 days can be zoomed
// in to 5 days, while 6 points or fewer cannot be zoomed at all.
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
    // A window past the end is shifted, not cut: with data from 0 to 100, a request for 90 to 110
    // keeps its span of 20 and becomes 80 to 100.
    const double span = std::clamp(end - start, minimumSpan(), last - first);
    start = std::clamp(start, first, last - span);
    if (start == m_viewStart && start + span == m_viewEnd)
        return;
    m_viewStart = start;
    m_viewEnd = start + span;
    fitValues();
    invalidateLine();
}

// Keeps the time under x in place while the span is divided by factor, so a factor above 1 zooms
// in. In a window of 0 to 100 with x a quarter of the way across, factor 2 gives 12.5 to 62.5 and
// 25 stays put. Near the data's ends setView shifts the window, and the anchor moves with it.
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
        // Read back from the view, because setView may have limited the span; the second call then
        // just shifts the window.
        const double kept = m_viewEnd - m_viewStart;
        setView(anchor - moved * kept, anchor + (1 - moved) * kept);
    }
}

std::size_t PriceChart::firstAtOrAfter(double time) const
{
    return indexAtOrAfter(m_times, time);
}
void PriceChart::fitValues()
{
    double low = INFINITY;
    double high = -INFINITY;
    const auto take = [&](const Line &line) {
        if (line.size() == 0)
            return;
        std::size_t begin = indexAtOrAfter(line.times, m_viewStart);
        std::size_t end = std::max(indexAtOrAfter(line.times, std::nextafter(m_viewEnd, INFINITY)), begin);
        // A window that falls between two points is fitted to those two.
        if (begin == end) {
            begin = begin > 0 ? begin - 1 : 0;
            end = std::min(end + 1, line.size());
        }
        const ExtentPyramid::Extent extent = line.shownExtent(begin, end);
        low = std::min(low, extent.min);
        high = std::max(high, extent.max);
    };
    if (!m_times.empty()) {
        take(*m_series);
        for (const std::unique_ptr<Line> &line : m_averages)
            take(*line);
        for (const std::unique_ptr<Line> &line : m_comparisons)
            take(*line);
        if (m_reference && std::isfinite(shownLevel(*m_reference))) {
            low = std::min(low, shownLevel(*m_reference));
            high = std::max(high, shownLevel(*m_reference));
        }
    }
    if (!(low <= high)) {
        m_valueLow = 0;
        m_valueHigh = 1;
        m_axisWidth = priceAxisWidth();
        return;
    }
    double pad = (high - low) * kValueMargin;
    if (pad == 0)
        pad = std::max(std::fabs(high) * 0.01, 0.01);
    m_valueLow = low - pad;
    m_valueHigh = high + pad;
    // While zooming and panning the scale only widens, so the plot does not twitch under the pointer.
    m_axisWidth = std::max(m_axisWidth, priceAxisWidth());
}
int PriceChart::priceAxisWidth() const
{
    const double d = scaleDivisorShown();
    const PriceTicks ticks = ui::priceTicks(m_valueLow / d, m_valueHigh / d, 8);
    const QFontMetrics metrics(font());
    // The crosshair's tag writes the value in full on the same scale.
    const int widest =
        std::max({metrics.horizontalAdvance(scaleLabel(m_valueHigh / d, ticks.decimals)),
                  metrics.horizontalAdvance(scaleLabel(m_valueLow / d, ticks.decimals)),
                  metrics.horizontalAdvance(valueText(m_valueHigh)), metrics.horizontalAdvance(valueText(m_valueLow))});
    return std::max(48, widest + 2 * kAxisPadding);
}

QRectF PriceChart::plotRect() const
{
    return QRectF(0, 0, std::max(1, width() - m_axisWidth), std::max(1, height() - kTimeAxisHeight));
}

double PriceChart::xForAxis(double time) const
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
    return columnsOf(*m_series, columnBounds(m_series->times), 0);
}

std::vector<std::size_t> PriceChart::columnBounds(std::span<const double> times) const
{
    const QRectF plot = plotRect();
    const int count = int(plot.width());
    const double inner = plot.width() - 2 * kInnerMargin;
    const double secondsPerPixel = (m_viewEnd - m_viewStart) / inner;
    const auto timeAt = [&](int column) { return m_viewStart + (column - kInnerMargin) * secondsPerPixel; };
    std::vector<std::size_t> bounds(std::size_t(count) + 1);
    std::size_t begin = indexAtOrAfter(times, timeAt(0));
    bounds[0] = begin;
    for (int c = 0; c < count; ++c) {
        // The last column takes everything up to the plot's right edge.
        const std::size_t end = c + 1 == count ? indexAtOrAfter(times, std::nextafter(timeAt(count), INFINITY))
                                               : indexAtOrAfter(times, timeAt(c + 1));
        begin = std::max(begin, end);
        bounds[std::size_t(c) + 1] = begin;
    }
    return bounds;
}

std::vector<PriceChart::Column> PriceChart::columnsOf(const Line &line, std::span<const std::size_t> bounds,
                                                      std::size_t skipped) const
{
    std::vector<Column> result;
    if (line.size() == 0 || bounds.empty())
        return result;
    const std::size_t count = bounds.size() - 1;
    const auto bound = [&](std::size_t c) { return std::max(bounds[c], skipped) - skipped; };
    result.resize(count);
    // Each column's extremes are read from a few places per pyramid level, a column's width apart:
    // they are fetched a few columns ahead, so that the reads overlap instead of waiting in turn.
    constexpr std::size_t kAhead = 4;
    for (std::size_t c = 0; c < std::min(kAhead, count); ++c)
        line.extents.prefetch(bound(c));
    for (std::size_t c = 0; c < count; ++c) {
        if (c + kAhead <= count)
            line.extents.prefetch(bound(c + kAhead));
        Column &column = result[c];
        column.first = int(bound(c));
        column.end = int(bound(c + 1));
        if (column.end > column.first) {
            const ExtentPyramid::Extent extent = line.shownExtent(std::size_t(column.first), std::size_t(column.end));
            column.min = extent.min;
            column.max = extent.max;
        }
    }
    return result;
}
void PriceChart::invalidateLine()
{
    m_lineValid = false;
    update();
}

void PriceChart::buildLines()
{
    m_lineValid = true;
    // The averages' points are the series' from each one's window on: they fall into the same
    // columns, found once.
    const std::vector<std::size_t> seriesBounds = columnBounds(m_times);
    buildLine(*m_series, kLineWidth, seriesBounds, 0);
    for (const std::unique_ptr<Line> &line : m_averages)
        buildLine(*line, kAverageWidth, seriesBounds, std::size_t(line->window - 1));
    for (const std::unique_ptr<Line> &line : m_comparisons)
        buildLine(*line, kLineWidth, columnBounds(line->times), 0);
}

void PriceChart::buildLine(Line &line, double lineWidth, std::span<const std::size_t> bounds, std::size_t skipped) const
{
    std::vector<QPointF> &runs = line.runs;
    std::vector<int> &runStarts = line.runStarts;
    std::vector<QRect> &bands = line.bands;
    runs.clear();
    runStarts.clear();
    bands.clear();
    if (line.size() == 0)
        return;
    const std::span<const double> times = line.times;
    const std::vector<Column> reduced = columnsOf(line, bounds, skipped);
    const QRectF plot = plotRect();
    const double xScale = (plot.width() - 2 * kInnerMargin) / (m_viewEnd - m_viewStart);
    const double xOffset = plot.left() + kInnerMargin - m_viewStart * xScale;
    const double yScale = -plot.height() / (m_valueHigh - m_valueLow);
    const double yOffset = plot.top() - m_valueHigh * yScale;
    const auto y = [&](double value) { return yOffset + value * yScale; };
    const auto vertex = [&](std::size_t index) {
        return QPointF(xOffset + times[index] * xScale, y(line.shown(index)));
    };

    // Sparse stretches are polylines through the points themselves; a column that holds two points
    // or more is a vertical band from its lowest to its highest value, which is what a 2 px line
    // through all of them would cover. The band also takes in the step from a band just left of it.
    bool inRun = false;
    const auto extendRun = [&](QPointF from, QPointF to) {
        if (!inRun) {
            runStarts.push_back(int(runs.size()));
            runs.push_back(from);
            inRun = true;
        }
        runs.push_back(to);
    };
    std::optional<QPointF> previous;
    int lastShown = 0;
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
            const int bandTop = int(std::floor(top - lineWidth / 2));
            const int bandBottom = int(std::ceil(bottom + lineWidth / 2));
            bands.emplace_back(x, bandTop, int(std::ceil(lineWidth)), std::max(1, bandBottom - bandTop));
            previous = vertex(std::size_t(column.end - 1));
            previousWasBand = true;
        }
        previousColumn = int(c);
        lastShown = column.end - 1;
    }
    if (!previous) {
        // Nothing inside the window: the line between the two points around it crosses it.
        const std::size_t after = indexAtOrAfter(times, m_viewStart);
        if (after > 0 && after < times.size()) {
            inRun = false;
            extendRun(vertex(after - 1), vertex(after));
        }
        return;
    }
    if (std::size_t(lastShown + 1) < times.size()) {
        // On to the point after the window; a band ends the run it would have continued.
        if (previousWasBand)
            inRun = false;
        extendRun(*previous, vertex(std::size_t(lastShown + 1)));
    }
}

// Decides whether the crosshair's time includes the time of day. Fewer than two points have no
// spacing and count as intraday, so their time is shown.
bool PriceChart::intraday() const
{
    if (m_times.size() < 2)
        return true;
    return (m_times.back() - m_times.front()) / double(m_times.size() - 1) < kIntradaySpacing;
}

QString PriceChart::valueText(double value) const
{
    if (comparing())
        return formatSignedPercent(value, 2);
    return m_formatter ? m_formatter(value) : formatNumber(value, 4);
}

double PriceChart::scaleDivisorShown() const
{
    return comparing() ? 1 : m_scaleDivisor;
}

QString PriceChart::scaleLabel(double value, int decimals) const
{
    return comparing() ? priceLabel(value, decimals) + u'%' : priceLabel(value, decimals);
}

QString PriceChart::legendText(const Line &line) const
{
    if (line.window > 0)
        return line.name;
    // With the crosshair shown, each line reads at its time; otherwise its change over the range.
    std::optional<double> value = line.change;
    if (m_crosshair)
        value = line.shownAt(m_times[std::size_t(*m_crosshair)]);
    return line.name + u' ' + formatSignedPercent(value, 2);
}
QString PriceChart::summaryText() const
{
    const QString prefix = m_caption.isEmpty() ? QString() : m_caption + u": ";
    if (m_times.empty())
        return prefix + u"no data";
    const auto count = m_times.size();
    if (comparing()) {
        // Every line by name with its change over the range.
        QStringList lines;
        const auto describe = [&](const Line &line) {
            lines << line.name + u' ' + spokenSignedPercent(line.change, 2);
        };
        describe(*m_series);
        for (const std::unique_ptr<Line> &line : m_comparisons)
            describe(*line);
        return prefix + QString::number(count) + (count == 1 ? u" point, " : u" points, ") + u"change over the range: "
            + lines.join(u", ");
    }
    QString text;
    if (count == 1) {
        text = prefix + u"1 point, " + valueText(m_values.front());
    } else {
        const ExtentPyramid::Extent extent = m_series->extents.extent(0, count);
        text = prefix + QString::number(count) + u" points, from " + valueText(m_values.front()) + u" to "
            + valueText(m_values.back()) + u", low " + valueText(extent.min) + u", high " + valueText(extent.max);
    }
    if (m_trading && count > 1)
        text += u", " + timeLabel(realTime(0), true) + u" to " + timeLabel(realTime(count - 1), true);
    for (const std::unique_ptr<Line> &average : m_averages)
        text += u", " + average->name + (average->size() == 0 ? QStringLiteral(" not enough points") : QString());
    if (m_reference)
        text += u", " + m_referenceName.toLower() + u' ' + valueText(*m_reference);
    return text;
}
QString PriceChart::crosshairText() const
{
    if (!m_crosshair)
        return {};
    const SeriesPoint at = point(*m_crosshair);
    const QString time = timeLabel(at.time, intraday());
    if (comparing()) {
        QStringList lines{legendText(*m_series)};
        for (const std::unique_ptr<Line> &line : m_comparisons)
            lines << legendText(*line);
        return time + u": " + lines.join(u", ");
    }
    QString text = time + u", " + valueText(at.value);
    const double axis = m_times[std::size_t(*m_crosshair)];
    for (const std::unique_ptr<Line> &average : m_averages) {
        if (const std::optional<double> value = average->shownAt(axis); value && axis >= average->times.front())
            text += u", " + average->name + u' ' + valueText(*value);
    }
    return text;
}
void PriceChart::updateAccessibleTexts()
{
    setAccessibleDescription(summaryText());
}

// Positions before the first or after the last point give that point, and halfway between two the
// earlier one wins. The result is empty only when there is no data.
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

// Changing the crosshair through here tells assistive tools and listeners of each real change
// once, and of repeated values not at all.
void PriceChart::setCrosshair(std::optional<int> index)
{
    if (index == m_crosshair)
        return;
    m_crosshair = index;
    update();
    notifyCrosshairMoved(this);
    Q_EMIT crosshairMoved();
}

// Scrolls just far enough to bring the point to the nearer edge, keeping the span. The view moves
// first, so that whoever is told of the crosshair finds the point inside the window. The index is
// not checked and must be valid.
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
    const double d = scaleDivisorShown();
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
    const int count = std::max(2, int(plotRect().width()) / kPixelsPerTimeTick);
    if (m_trading)
        return m_axis.ticks(m_viewStart, m_viewEnd, count, m_zone);
    return ui::timeTicks(m_viewStart, m_viewEnd, count);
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
            labels.push_back({scaleLabel(value / scaleDivisorShown(), ticks.decimals),
                              QRectF(x, y - height / 2, width() - x, height)});
    }
    return labels;
}

std::vector<PriceChart::AxisLabel> PriceChart::timeLabels() const
{
    std::vector<AxisLabel> labels;
    const QRectF plot = plotRect();
    const QFontMetrics metrics = fontMetrics();
    const std::vector<TimeTick> ticks = timeTicks();
    if (!m_trading) {
        double freeFrom = -1e9;
        for (const TimeTick &tick : ticks) {
            // Centred on the tick, kept inside the plot, and left out where it would crowd the one before.
            const double w = metrics.horizontalAdvance(tick.label);
            const double x = std::clamp(xForAxis(tick.time) - w / 2, 0.0, std::max(0.0, plot.right() - w));
            if (x < freeFrom)
                continue;
            labels.push_back({tick.label, QRectF(x, plot.bottom() + 1, w, kTimeAxisHeight - 1)});
            freeFrom = x + w + 12;
        }
        return labels;
    }
    // On trading time every new day's date goes first; times of day fill the room left.
    const auto place = [&](bool major) {
        for (const TimeTick &tick : ticks) {
            if (tick.major != major)
                continue;
            const double w = metrics.horizontalAdvance(tick.label);
            const double x = std::clamp(xForAxis(tick.time) - w / 2, 0.0, std::max(0.0, plot.right() - w));
            const bool crowded = std::any_of(labels.begin(), labels.end(), [&](const AxisLabel &label) {
                return x < label.rect.right() + 12 && x + w + 12 > label.rect.left();
            });
            if (!crowded)
                labels.push_back({tick.label, QRectF(x, plot.bottom() + 1, w, kTimeAxisHeight - 1)});
        }
    };
    place(true);
    place(false);
    std::sort(labels.begin(), labels.end(),
              [](const AxisLabel &a, const AxisLabel &b) { return a.rect.left() < b.rect.left(); });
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
    painter.fillRect(rect(), themed(kBackground));
    const QRectF plot = plotRect();
    const QFontMetrics metrics(font());

    // Grid lines at the ticks. With no data there is nothing to label: the grid is spaced evenly.
    painter.setPen(QPen(themed(kGrid), 1));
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
        const double x = std::round(xForAxis(tick.time)) + 0.5;
        // On trading time a new day is a thin separator across the closed-up night.
        painter.setPen(QPen(themed(m_trading && tick.major ? kScaleBorder : kGrid), 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    // The lines, clipped to the plot: the reference level, the averages, the comparisons, and the
    // series over them all.
    if (!m_lineValid)
        buildLines();
    painter.save();
    painter.setClipRect(plot);
    if (m_reference && std::isfinite(shownLevel(*m_reference))) {
        const double y = std::round(yForValue(shownLevel(*m_reference))) + 0.5;
        painter.setPen(QPen(themed(kText), 1, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (const std::unique_ptr<Line> &line : m_averages)
        drawLine(painter, *line, averageColour(line->window, themed(kBackground)), kAverageWidth);
    for (std::size_t i = 0; i < m_comparisons.size(); ++i)
        drawLine(painter, *m_comparisons[i], comparisonColour(int(i), themed(kBackground)), kLineWidth);
    drawLine(painter, *m_series, themed(kLine), kLineWidth);
    painter.restore();
    if (m_times.size() == 1) {
        // A single point has no line to draw through it.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themed(kLine));
        painter.drawEllipse(QPointF(xForAxis(m_times.front()), yForValue(shownValue(0))), kLineWidth, kLineWidth);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    // Scales: their border lines, then their labels.
    painter.setPen(QPen(themed(kScaleBorder), 1));
    painter.drawLine(QPointF(plot.right() + 0.5, 0), QPointF(plot.right() + 0.5, height()));
    painter.drawLine(QPointF(0, plot.bottom() + 0.5), QPointF(plot.right(), plot.bottom() + 0.5));
    painter.setPen(themed(kText));
    for (const AxisLabel &label : priceLabels())
        painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    for (const AxisLabel &label : timeLabels())
        painter.drawText(label.rect, Qt::AlignCenter, label.text);

    if (m_crosshair) {
        const SeriesPoint at = {m_times[std::size_t(*m_crosshair)], shownValue(*m_crosshair)};
        const double x = xForAxis(at.time);
        const double y = yForValue(at.value);
        painter.save();
        painter.setClipRect(plot);
        painter.setPen(QPen(themed(kCrosshair), 1, Qt::DashLine));
        painter.drawLine(QPointF(std::round(x) + 0.5, plot.top()), QPointF(std::round(x) + 0.5, plot.bottom()));
        painter.drawLine(QPointF(plot.left(), std::round(y) + 0.5), QPointF(plot.right(), std::round(y) + 0.5));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themed(kBackground), 2));
        for (std::size_t i = 0; i < m_comparisons.size(); ++i) {
            if (const std::optional<double> value = m_comparisons[i]->shownAt(at.time)) {
                painter.setBrush(comparisonColour(int(i), themed(kBackground)));
                painter.drawEllipse(QPointF(x, yForValue(*value)), 3, 3);
            }
        }
        painter.setBrush(themed(kLine));
        painter.drawEllipse(QPointF(x, y), 4, 4);
        painter.restore();

        const auto tag = [&](const QRectF &box, const QString &text) {
            painter.fillRect(box, themed(kTag));
            painter.setPen(themed(kTagText));
            painter.drawText(box, Qt::AlignCenter, text);
        };
        const QString value = valueText(at.value);
        const double tagHeight = metrics.height() + 4;
        tag(QRectF(plot.right() + 1, std::clamp(y - tagHeight / 2, 0.0, plot.bottom() - tagHeight),
                   width() - plot.right() - 1, tagHeight),
            value);
        const QString time = timeLabel(realTime(std::size_t(*m_crosshair)), intraday());
        const double timeWidth = metrics.horizontalAdvance(time) + 12;
        tag(QRectF(std::clamp(x - timeWidth / 2, 0.0, std::max(0.0, plot.right() - timeWidth)), plot.bottom() + 1,
                   timeWidth, kTimeAxisHeight - 1),
            time);
    }

    drawLegend(painter);

    if (m_focusVisible.isShown(this)) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(ThemePalette::color(PaletteRole::Accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PriceChart::drawLine(QPainter &painter, const Line &line, const QColor &colour, double lineWidth) const
{
    for (const QRect &band : line.bands)
        painter.fillRect(band, colour);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1));
    const auto polylines = [&] {
        for (std::size_t run = 0; run < line.runStarts.size(); ++run) {
            const int from = line.runStarts[run];
            const int to = run + 1 < line.runStarts.size() ? line.runStarts[run + 1] : int(line.runs.size());
            painter.drawPolyline(line.runs.data() + from, to - from);
        }
    };
    if (lineWidth <= 1) {
        polylines();
    } else {
        // Qt's stroker is slow for wide pens over long polylines, so the 2 px line is four 1 px
        // antialiased passes half a pixel apart, which draw the same shape.
        for (const QPointF offset : {QPointF(0.5, 0), QPointF(-0.5, 0), QPointF(0, 0.5), QPointF(0, -0.5)}) {
            painter.setTransform(QTransform::fromTranslate(offset.x(), offset.y()), true);
            polylines();
            painter.setTransform(QTransform::fromTranslate(-offset.x(), -offset.y()), true);
        }
    }
    painter.restore();
}

void PriceChart::drawLegend(QPainter &painter) const
{
    // Only once there is more than the series to tell apart.
    if (m_times.empty() || (m_averages.empty() && m_comparisons.empty() && !m_reference))
        return;
    struct Entry
    {
        QString text;
        QColor colour;
        bool dashed = false;
    };
    std::vector<Entry> entries;
    if (comparing()) {
        entries.push_back({legendText(*m_series), themed(kLine)});
        for (std::size_t i = 0; i < m_comparisons.size(); ++i)
            entries.push_back({legendText(*m_comparisons[i]), comparisonColour(int(i), themed(kBackground))});
    }
    for (const std::unique_ptr<Line> &line : m_averages)
        entries.push_back({legendText(*line), averageColour(line->window, themed(kBackground))});
    if (m_reference)
        entries.push_back({m_referenceName + u' ' + valueText(*m_reference), themed(kText), true});

    const QFontMetrics metrics(font());
    const QRectF plot = plotRect();
    double x = plot.left() + 8;
    const double y = plot.top() + 6;
    const double h = metrics.height();
    painter.save();
    for (const Entry &entry : entries) {
        const double w = kLegendSwatch + 4 + metrics.horizontalAdvance(entry.text);
        if (x + w > plot.right() - 8)
            break;
        painter.fillRect(QRectF(x - 3, y - 1, w + 6, h + 2), withOpacity(themed(kBackground), 0.8));
        if (entry.dashed) {
            painter.setPen(QPen(entry.colour, 1, Qt::DashLine));
            painter.drawLine(QPointF(x, y + h / 2 + 0.5), QPointF(x + kLegendSwatch, y + h / 2 + 0.5));
        } else {
            painter.fillRect(QRectF(x, y + h / 2 - 1, kLegendSwatch, 3), entry.colour);
        }
        painter.setPen(kText);
        painter.drawText(QRectF(x + kLegendSwatch + 4, y, w, h), Qt::AlignLeft | Qt::AlignVCenter, entry.text);
        x += w + 14;
    }
    painter.restore();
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
        // The drag is measured from this start and not from the previous move, so pulling past the
        // data's end and back leaves no offset.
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
        // Once past the threshold it stays a drag, even if the pointer returns to where it began.
        // Smaller movements during a click do not shift the view.
        m_dragged = m_dragged || std::fabs(dx) >= kDragThreshold;
        if (m_dragged) {
            const double span = m_viewEnd - m_viewStart;
            const double inner = std::max(1.0, plotRect().width() - 2 * kInnerMargin);
            // Pulling right moves to earlier times: 60 px on an inner width of 600 shift the
            // window by a tenth of its span.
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

// The base class is not called, as its handler would pass the event on to mousePressEvent and
// start a drag.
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
    // During a drag the pressed button holds the pointer, so mouseMoveEvent still gets the moves
    // outside the widget and clears the crosshair itself.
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
        const double x = m_crosshair ? xForAxis(m_times[std::size_t(*m_crosshair)]) : plot.center().x();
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
