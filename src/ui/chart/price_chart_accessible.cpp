#include "ui/chart/price_chart_accessible.h"

#include "ui/chart/price_chart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace veltroa::ui {

namespace {

// The point under the crosshair, as a child of the chart's interface.
class CrosshairPointInterface final : public QAccessibleInterface
{
public:
    explicit CrosshairPointInterface(PriceChart *chart) : m_chart(chart) {}

    bool isValid() const override { return m_chart && m_chart->crosshairIndex().has_value(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_chart ? m_chart->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_chart.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_chart ? m_chart->crosshairText() : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const SeriesPoint at = m_chart->point(*m_chart->crosshairIndex());
        const QPoint centre(int(m_chart->xForTime(at.time)), int(m_chart->yForValue(at.value)));
        return QRect(m_chart->mapToGlobal(centre) - QPoint(4, 4), QSize(9, 9));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.focused = m_chart && m_chart->hasFocus();
        state.readOnly = true;
        return state;
    }

private:
    QPointer<PriceChart> m_chart;
};

class PriceChartInterface final : public QAccessibleWidget
{
public:
    explicit PriceChartInterface(PriceChart *chart) : QAccessibleWidget(chart, QAccessible::Chart) {}
    ~PriceChartInterface() override
    {
        if (m_pointId)
            QAccessible::deleteAccessibleInterface(m_pointId);
    }

    int childCount() const override { return chart()->crosshairIndex() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && childCount() == 1 ? point() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child == m_point ? 0 : -1;
    }
    QAccessibleInterface *focusChild() const override { return childCount() == 1 ? point() : nullptr; }

    QAccessibleInterface *point() const
    {
        if (!m_point) {
            m_point = new CrosshairPointInterface(chart());
            m_pointId = QAccessible::registerAccessibleInterface(m_point);
        }
        return m_point;
    }

private:
    PriceChart *chart() const { return static_cast<PriceChart *>(widget()); }

    mutable QAccessibleInterface *m_point = nullptr;
    mutable QAccessible::Id m_pointId = 0;
};

QAccessibleInterface *chartFactory(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(PriceChart::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new PriceChartInterface(static_cast<PriceChart *>(object));
    return nullptr;
}

} // namespace

void installPriceChartAccessibility()
{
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
    auto *chartInterface = static_cast<PriceChartInterface *>(QAccessible::queryAccessibleInterface(chart));
    if (!chartInterface)
        return;
    if (!chart->crosshairIndex()) {
        QAccessibleEvent event(chart, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessibleInterface *point = chartInterface->point();
    QAccessibleEvent named(point, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    if (chart->hasFocus()) {
        QAccessibleEvent focus(point, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace veltroa::ui
