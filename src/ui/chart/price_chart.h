// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/chart/chart_axes.h"
#include "ui/chart/extent_pyramid.h"
#include "ui/focus_visible.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace veltroa::ui {

// One point of a series: a time in Unix seconds and a value.
struct SeriesPoint
{
    double time = 0;
    double value = 0;
};

// A line of values over a time axis, drawn with QPainter: grid, a price scale on the right with
// round-number ticks, a time scale at the bottom, a crosshair that follows the pointer or the arrow
// keys, Ctrl+wheel or pinch zoom around the pointer, sideways wheel or drag to pan and double-click
// to fit again. The plain wheel is left to the page around the chart.
//
// The time axis runs in real time and reads in UTC, or on trading time in a chosen zone (for day
// charts, whose nights and weekends have no points).
//
// Beside the series it can draw its simple moving averages, a dashed reference level (such as the
// previous close) and other series to compare it with. With a comparison on, every line is drawn as
// the percent change from its own first point, and a legend names each with its change over the
// range, or its value at the crosshair.
//
// However long the series, a repaint costs the same: each data set is reduced once into an
// ExtentPyramid, and a repaint draws per pixel column the first, lowest, highest and last value of
// the points that fall into it, so every spike stays visible.
class PriceChart final : public QWidget
{
    Q_OBJECT
public:
    using ValueFormatter = std::function<QString(double)>;

    explicit PriceChart(QWidget *parent = nullptr);
    ~PriceChart() override;

    // Replaces the whole series, leaving out points whose time or value is not finite (times are
    // taken as ascending), then fits the time scale to it: zoom, pan and crosshair start afresh.
    void setData(std::span<const SeriesPoint> points);
    // Simple moving averages of the series over these numbers of points (say 20, 50, 200), each
    // computed from the series as set and drawn only where its window is full. None by default.
    void setAverages(std::vector<int> windows);
    std::vector<int> averages() const;
    // A dashed level across the plot, such as the previous close; in the series' own values.
    void setReferenceLevel(std::optional<double> value, const QString &name = {});
    std::optional<double> referenceLevel() const { return m_reference; }
    // The series' own name in the legend and the comparison's texts: "AAPL".
    void setSeriesName(const QString &name);

    // Other series over the same time axis; their points are taken as setData takes them. With one
    // or more, every line is the percent change from its own first point. An empty list returns to
    // the series' own values. The time axis stays fitted to the series.
    struct Comparison
    {
        QString name;
        std::vector<SeriesPoint> points;
    };
    void setComparisons(std::vector<Comparison> comparisons);
    bool comparing() const { return !m_comparisons.empty(); }
    int comparisonCount() const { return int(m_comparisons.size()); }
    // A comparison's points as drawn (percent change from its first point), and its change over
    // the range (none when its first value is 0 or it has no point).
    std::vector<SeriesPoint> comparisonShown(int index) const;
    std::optional<double> comparisonChange(int index) const;
    // The series' change over the range, percent; none without two points or from a value of 0.
    std::optional<double> seriesChange() const;
    // An average's points as drawn, `window - 1` fewer than the series.
    std::vector<SeriesPoint> averageShown(int window) const;
    // The colour each comparison is drawn in, in order, on the given background: distinct from the
    // series' own and from one another, also for red-green colour blindness.
    static QColor comparisonColour(int index, const QColor &background);
    static QColor averageColour(int window, const QColor &background);

    // Spaces the points by trading time: the hours without points closed up (TradingAxis), a thin
    // separator and the date at each new day, times written in `zone`, named `zoneName` ("Local
    // time"). Otherwise, as by default, the axis runs in real time and reads in UTC.
    void setTradingTime(bool on, const QTimeZone &zone = QTimeZone::utc(), const QString &zoneName = {});
    bool tradingTime() const { return m_trading; }
    QString timeZoneName() const;

    // Shows the whole series again.
    void fitContent();
    // What the series is, for the accessible description: "MSFT, 1mo".
    void setCaption(const QString &caption);
    // How values are written in the crosshair's tag and the accessible texts; plain numbers by default.
    void setValueFormatter(ValueFormatter formatter);
    // The price scale labels value ÷ divisor: 100 for prices quoted in pence, so that the scale reads
    // in pounds as the crosshair does. 1 by default; anything not finite and above 0 counts as 1.
    void setScaleDivisor(double divisor);
    double scaleDivisor() const { return m_scaleDivisor; }

    int pointCount() const { return int(m_times.size()); }
    SeriesPoint point(int index) const { return {realTime(std::size_t(index)), m_values[std::size_t(index)]}; }
    // The value of a point as drawn: the point's own, or its percent change while comparing.
    double shownValue(int index) const;
    // The visible time window, in Unix seconds.
    double viewStart() const { return timeOf(m_viewStart); }
    double viewEnd() const { return timeOf(m_viewEnd); }
    bool isFitted() const;
    // Zooms by `factor` (above 1 zooms in) keeping the time under `x` in place.
    void zoomAt(double x, double factor);
    // The point under the crosshair, if it is shown.
    std::optional<int> crosshairIndex() const { return m_crosshair; }

    // "MSFT, 1mo: 21 points, from $402.10 to $415.87, low $398.02, high $417.33".
    QString summaryText() const;
    // The crosshair's point as read out: "Nov 8, 2024, $412.10"; with averages on, each of theirs
    // after it ("SMA 20 $410.02"); while comparing, every line's change at that time
    // ("Nov 8, 2024: AAPL +1.20%, ^GSPC +0.40%"). Empty without a crosshair.
    QString crosshairText() const;

    // Where the line is drawn, and where a time or value lands in it.
    QRectF plotRect() const;
    double xForTime(double time) const { return xForAxis(axisOf(time)); }
    double yForValue(double value) const;
    // The visible value range the price scale is fitted to.
    double valueLow() const { return m_valueLow; }
    double valueHigh() const { return m_valueHigh; }

    // The scales' labels as drawn, and the strips they are drawn in.
    struct AxisLabel
    {
        QString text;
        QRectF rect;
    };
    std::vector<AxisLabel> priceLabels() const;
    std::vector<AxisLabel> timeLabels() const;
    QRectF priceScaleRect() const;
    QRectF timeScaleRect() const;

    // Per pixel column of the plot, the series' points drawn into it: the index range and the
    // extremes of their values as drawn.
    // Columns without a point have first == end.
    struct Column
    {
        int first = 0;
        int end = 0;
        double min = 0;
        double max = 0;
    };
    std::vector<Column> columns() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A new series is in.
    void dataChanged();
    // The crosshair moved to another point, or went away.
    void crosshairMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Line;
    PriceTicks priceTicks() const;
    std::vector<TimeTick> timeTicks() const;
    // More than one point, and not all at one time: something to zoom and pan.
    bool spansTime() const;
    void setView(double start, double end);
    void panByPixels(double pixels);
    void fitValues();
    void invalidateLine();
    void buildLines();
    void rebuildDerived();
    void rebase(Line &line) const;
    // Per pixel column of the plot, the index of the first of `times` in it, then the end of the last.
    std::vector<std::size_t> columnBounds(std::span<const double> times) const;
    // The columns of a line whose times are those bounds were found in, less the first `skipped`.
    std::vector<Column> columnsOf(const Line &line, std::span<const std::size_t> bounds, std::size_t skipped) const;
    void buildLine(Line &line, double width, std::span<const std::size_t> bounds, std::size_t skipped) const;
    void drawLine(QPainter &painter, const Line &line, const QColor &colour, double width) const;
    void drawLegend(QPainter &painter) const;
    QString legendText(const Line &line) const;
    // The value as drawn of a reference given in the series' own values.
    double shownLevel(double value) const;
    void setCrosshair(std::optional<int> index);
    // Positions along the time axis: the times themselves, or trading time.
    double axisOf(double time) const { return m_trading ? m_axis.toAxis(time) : time; }
    double timeOf(double axis) const { return m_trading ? m_axis.toTime(axis) : axis; }
    double realTime(std::size_t index) const { return m_trading ? m_realTimes[index] : m_times[index]; }
    double xForAxis(double axis) const;
    QString timeLabel(double time, bool withTime) const;
    // Places the series and the comparisons on the axis again after it changed.
    void placeOnAxis();
    void showPoint(int index);
    // The index of the point nearest in time to the pointer at x.
    std::optional<int> nearestIndex(double x) const;
    std::size_t firstAtOrAfter(double time) const;
    double minimumSpan() const;
    bool intraday() const;
    QString valueText(double value) const;
    double scaleDivisorShown() const;
    QString scaleLabel(double value, int decimals) const;
    void updateAccessibleTexts();
    int priceAxisWidth() const;

    // Axis positions of the points (their times, unless on trading time), and their values.
    std::vector<double> m_times;
    std::vector<double> m_values;
    bool m_trading = false;
    TradingAxis m_axis;
    std::vector<double> m_realTimes;
    QTimeZone m_zone = QTimeZone::utc();
    QString m_zoneName;
    // The series as drawn, then its averages (by window, ascending) and the comparisons.
    std::unique_ptr<Line> m_series;
    std::vector<std::unique_ptr<Line>> m_averages;
    std::vector<std::unique_ptr<Line>> m_comparisons;
    // Running sums of the series' values for the averages, kept for the next series.
    std::vector<double> m_sums;
    std::optional<double> m_reference;
    QString m_referenceName;
    QString m_seriesName;
    QString m_caption;
    ValueFormatter m_formatter;
    double m_scaleDivisor = 1;

    double m_viewStart = 0;
    double m_viewEnd = 1;
    double m_valueLow = 0;
    double m_valueHigh = 1;
    std::optional<int> m_crosshair;
    // Wide enough for the price labels of the current value range.
    int m_axisWidth = 48;

    // The reduced lines are rebuilt only when the view or the size changes.
    bool m_lineValid = false;

    std::optional<QPointF> m_dragFrom;
    double m_dragViewStart = 0;
    bool m_dragged = false;
    FocusVisible m_focusVisible;
};

} // namespace veltroa::ui
