#pragma once

#include "ui/chart/chart_axes.h"
#include "ui/chart/extent_pyramid.h"
#include "ui/focus_visible.h"

#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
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

// A line of values over a UTC time axis, drawn with QPainter: grid, a price scale on the right with
// round-number ticks, a time scale at the bottom, a crosshair that follows the pointer or the arrow
// keys, Ctrl+wheel or pinch zoom around the pointer, sideways wheel or drag to pan and double-click
// to fit again. The plain wheel is left to the page around the chart.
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
    SeriesPoint point(int index) const { return {m_times[std::size_t(index)], m_values[std::size_t(index)]}; }
    // The visible time window, in Unix seconds.
    double viewStart() const { return m_viewStart; }
    double viewEnd() const { return m_viewEnd; }
    bool isFitted() const;
    // Zooms by `factor` (above 1 zooms in) keeping the time under `x` in place.
    void zoomAt(double x, double factor);
    // The point under the crosshair, if it is shown.
    std::optional<int> crosshairIndex() const { return m_crosshair; }

    // "MSFT, 1mo: 21 points, from $402.10 to $415.87, low $398.02, high $417.33".
    QString summaryText() const;
    // The crosshair's point as read out: "Nov 8, 2024, $412.10"; empty without a crosshair.
    QString crosshairText() const;

    // Where the line is drawn, and where a time or value lands in it.
    QRectF plotRect() const;
    double xForTime(double time) const;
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

    // Per pixel column of the plot, the points drawn into it: the index range and its extremes.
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
    PriceTicks priceTicks() const;
    std::vector<TimeTick> timeTicks() const;
    // More than one point, and not all at one time: something to zoom and pan.
    bool spansTime() const;
    void setView(double start, double end);
    void panByPixels(double pixels);
    void fitValues();
    void invalidateLine();
    void buildLine();
    void setCrosshair(std::optional<int> index);
    void showPoint(int index);
    // The index of the point nearest in time to the pointer at x.
    std::optional<int> nearestIndex(double x) const;
    std::size_t firstAtOrAfter(double time) const;
    double minimumSpan() const;
    bool intraday() const;
    QString valueText(double value) const;
    void updateAccessibleTexts();
    int priceAxisWidth() const;

    std::vector<double> m_times;
    std::vector<double> m_values;
    ExtentPyramid m_extents;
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

    // The reduced line for the current view and size, rebuilt only when either changes: polylines
    // (m_runs, each starting at an index of m_runStarts) and one band per crowded pixel column.
    std::vector<QPointF> m_runs;
    std::vector<int> m_runStarts;
    std::vector<QRect> m_bands;
    int m_lastShown = 0;
    bool m_lineValid = false;

    std::optional<QPointF> m_dragFrom;
    double m_dragViewStart = 0;
    bool m_dragged = false;
    FocusVisible m_focusVisible;
};

} // namespace veltroa::ui
