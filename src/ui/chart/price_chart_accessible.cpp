// SPDX-License-Identifier: Apache-2.0
#include "ui/chart/price_chart_accessible.h"

#include "ui/chart/price_chart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <array>

namespace veltroa::ui {

namespace {

// Exposes a PriceChart to assistive technology as a chart with two or three children: the price
// scale, the time scale and, while the crosshair is shown, its point. The chart's interface comes
// from the installed factory and creates a child when it is first asked for. The children store no
// text or geometry; each query reads the chart's current labels, rectangles and crosshair. The
// enumerators' values 0, 1 and 2 double as child indices and array positions, so their order
// matters and the point must stay last. Crosshair moves reach clients as events on the point's
// interface, which is reused for every position.
enum class Part { PriceScale, TimeScale, Point };

QString joined(const std::vector<PriceChart::AxisLabel> &labels)
{
    QStringList texts;
    for (const PriceChart::AxisLabel &label : labels)
        texts << label.text;
    return texts.join(QStringLiteral(", "));
}

// One of the chart's parts as a child of its interface; it holds no object of its own.
class ChartPartInterface final : public QAccessibleInterface
{
public:
    ChartPartInterface(PriceChart *chart, Part part)
        : m_chart(chart)
        , m_part(part)
    {
    }

    // The scales are valid while the chart exists, the point also needs a crosshair. Its interface
    // stays allocated while the crosshair is hidden, so validity can come and go.
    bool isValid() const override { return m_chart && (m_part != Part::Point || m_chart->crosshairIndex()); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_chart ? m_chart->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_chart.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::Role role() const override
    {
        return m_part == Part::Point ? QAccessible::ListItem : QAccessible::StaticText;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (m_part) {
        case Part::PriceScale:
            return kind == QAccessible::Name       ? QStringLiteral("Price scale")
                : kind == QAccessible::Description ? joined(m_chart->priceLabels())
                                                   : QString();
        case Part::TimeScale:
            return kind == QAccessible::Name       ? u"Time scale, " + m_chart->timeZoneName()
                : kind == QAccessible::Description ? joined(m_chart->timeLabels())
                                                   : QString();
        case Part::Point:
            return kind == QAccessible::Name ? m_chart->crosshairText() : QString();
        }
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRectF local;
        if (m_part == Part::PriceScale) {
            local = m_chart->priceScaleRect();
        } else if (m_part == Part::TimeScale) {
            local = m_chart->timeScaleRect();
        } else {
            // point() gives real time, which xForTime() maps to the axis itself. The height needs
            // shownValue() rather than at.value, because while comparing the plot is scaled in
            // percent change.
            const SeriesPoint at = m_chart->point(*m_chart->crosshairIndex());
            local = QRectF(m_chart->xForTime(at.time) - 4,
                           m_chart->yForValue(m_chart->shownValue(*m_chart->crosshairIndex())) - 4, 9, 9);
        }
        // Rounds outwards to whole pixels: a point at x = 100.5 gives 96.5 to 105.5, which becomes
        // 96 to 106.
        const QRect inside = local.toAlignedRect();
        return QRect(m_chart->mapToGlobal(inside.topLeft()), inside.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        if (m_part == Part::Point) {
            state.focusable = true;
            // The point is no widget, so it counts as focused whenever the chart has keyboard
            // focus.
            state.focused = m_chart && m_chart->hasFocus();
        }
        return state;
    }

private:
    // Becomes null when the chart is destroyed, which the validity checks rely on.
    QPointer<PriceChart> m_chart;
    Part m_part;
};

class PriceChartInterface final : public QAccessibleWidget
{
public:
    explicit PriceChartInterface(PriceChart *chart)
        : QAccessibleWidget(chart, QAccessible::Chart)
    {
    }
    ~PriceChartInterface() override
    {
        // The parts belong to this interface, and deleting by id also removes them from Qt's
        // registry. An id of 0 marks a part that was never created.
        for (const QAccessible::Id id : m_ids) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    // The two scales, then the point while the crosshair is shown.
    int childCount() const override { return chart()->crosshairIndex() ? 3 : 2; }
    QAccessibleInterface *child(int index) const override
    {
        return index >= 0 && index < childCount() ? part(Part(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Stops at childCount(), so a point created earlier yields -1 while the crosshair is
        // hidden.
        for (int index = 0; index < childCount(); ++index) {
            if (child && child == m_parts[std::size_t(index)])
                return index;
        }
        return -1;
    }
    QAccessibleInterface *focusChild() const override { return childCount() == 3 ? part(Part::Point) : nullptr; }

    // Creates the part on first use and returns the same pointer afterwards, which indexOfChild()
    // needs for its comparison. Registering gives it the id by which events and the destructor
    // refer to it, as it has no QObject.
    QAccessibleInterface *part(Part which) const
    {
        const auto index = std::size_t(which);
        if (!m_parts[index]) {
            m_parts[index] = new ChartPartInterface(chart(), which);
            m_ids[index] = QAccessible::registerAccessibleInterface(m_parts[index]);
        }
        return m_parts[index];
    }

private:
    PriceChart *chart() const { return static_cast<PriceChart *>(widget()); }

    // Mutable because the const queries fill them on demand; both are indexed by Part.
    mutable std::array<QAccessibleInterface *, 3> m_parts{};
    mutable std::array<QAccessible::Id, 3> m_ids{};
};

QAccessibleInterface *chartFactory(const QString &className, QObject *object)
{
    // Qt offers objects of other classes here too, and null lets it go on looking. The name and
    // widget checks come before the cast.
    if (className == QLatin1StringView(PriceChart::staticMetaObject.className()) && object && object->isWidgetType())
        return new PriceChartInterface(static_cast<PriceChart *>(object));
    return nullptr;
}

} // namespace

void installPriceChartAccessibility()
{
    // A static local's initialiser runs once, so repeated calls install the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(chartFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyCrosshairMoved(PriceChart *chart)
{
    if (!QAccessible::isActive())
        return;
    // The cast holds only for an interface made by chartFactory, so
    // installPriceChartAccessibility() must run before the chart's interface is first queried.
    auto *chartInterface = static_cast<PriceChartInterface *>(QAccessible::queryAccessibleInterface(chart));
    if (!chartInterface)
        return;
    // Without a crosshair the point is no longer a valid child, so focus is reported on the chart
    // itself.
    if (!chart->crosshairIndex()) {
        QAccessibleEvent event(chart, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessibleInterface *point = chartInterface->part(Part::Point);
    // The point keeps its identity as the crosshair moves and its name is the crosshair text, so a
    // move is announced as a name change.
    QAccessibleEvent named(point, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    if (chart->hasFocus()) {
        QAccessibleEvent focus(point, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace veltroa::ui
