#include "ui/change_text.h"

#include "ui/format.h"

#include <QPainter>

#include <cmath>

namespace veltroa::ui {

namespace {

constexpr int kPartGap = 6;
constexpr double kPercentOpacity = 0.8;

bool known(std::optional<double> value)
{
    return value && std::isfinite(*value);
}

} // namespace

ChangeText::ChangeText(std::optional<double> absolute, std::optional<double> percent, QWidget *parent)
    : QWidget(parent)
{
    setFont(numFont(13));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setChange(absolute, percent);
}

void ChangeText::setChange(std::optional<double> absolute, std::optional<double> percent)
{
    m_absolute = known(absolute) ? formatSignedNumber(absolute) : QString();
    m_percent = known(percent) ? u'(' + formatSignedPercent(percent) + u')' : QString();
    m_role = deltaRole(absolute ? absolute : percent);
    updateGeometry();
    update();
}

void ChangeText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QString ChangeText::text() const
{
    if (m_absolute.isEmpty() && m_percent.isEmpty())
        return MissingValue;
    if (m_absolute.isEmpty() || m_percent.isEmpty())
        return m_absolute + m_percent;
    return m_absolute + u' ' + m_percent;
}

QSize ChangeText::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    if (m_absolute.isEmpty() && m_percent.isEmpty())
        width = metrics.horizontalAdvance(MissingValue);
    else
        width = metrics.horizontalAdvance(m_absolute) + metrics.horizontalAdvance(m_percent)
                + (m_absolute.isEmpty() || m_percent.isEmpty() ? 0 : kPartGap);
    return {width, metrics.height()};
}

void ChangeText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(ThemePalette::color(m_role));
    const QFontMetrics metrics = fontMetrics();
    const int contentWidth = sizeHint().width();
    int x = 0;
    if (m_alignment & Qt::AlignRight)
        x = width() - contentWidth;
    else if (m_alignment & Qt::AlignHCenter)
        x = (width() - contentWidth) / 2;
    // Both parts share one font, so one baseline.
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    if (m_absolute.isEmpty() && m_percent.isEmpty()) {
        painter.drawText(x, baseline, MissingValue);
        return;
    }
    if (!m_absolute.isEmpty()) {
        painter.drawText(x, baseline, m_absolute);
        x += metrics.horizontalAdvance(m_absolute) + kPartGap;
    }
    if (!m_percent.isEmpty()) {
        painter.setOpacity(kPercentOpacity);
        painter.drawText(x, baseline, m_percent);
    }
}

} // namespace veltroa::ui
