// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace veltroa::ui {

// Where current lies between low and high, in percent clamped to 0–100; none unless low and high are
// finite with high > low and current is finite.
std::optional<double> rangePosition(std::optional<double> low, std::optional<double> high,
                                    std::optional<double> current);

// A low/high track with a marker at the current value and the two bounds written under its ends.
// The track stops 2 px short of each side so that a marker pinned at either end shows whole.
class RangeBar final : public QWidget
{
    Q_OBJECT
public:
    using Formatter = std::function<QString(std::optional<double>)>;

    RangeBar(std::optional<double> low, std::optional<double> high, std::optional<double> current, Formatter formatter,
             QString lowLabel = QStringLiteral("Low"), QString highLabel = QStringLiteral("High"),
             QWidget *parent = nullptr);

    void setValues(std::optional<double> low, std::optional<double> high, std::optional<double> current);

    std::optional<double> position() const { return m_position; }
    // The position with one decimal and "%", such as "37.5%"; empty without a marker.
    QString markerToolTip() const;
    QRectF trackRect() const;
    // Empty without a marker.
    QRectF markerRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFont captionFont() const;
    QFont valueFont() const;

    Formatter m_formatter;
    QString m_lowLabel;
    QString m_highLabel;
    QString m_lowText;
    QString m_highText;
    std::optional<double> m_position;
};

} // namespace veltroa::ui
