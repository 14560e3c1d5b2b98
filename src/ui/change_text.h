#pragma once

#include "ui/theme.h"

#include <QWidget>

#include <optional>

namespace veltroa::ui {

// A change as "+1.23" and "(+0.46%)" side by side, coloured by the absolute change when there is one,
// else by the percent change; "—" in --flat when neither is known.
class ChangeText final : public QWidget
{
    Q_OBJECT
public:
    explicit ChangeText(std::optional<double> absolute = std::nullopt, std::optional<double> percent = std::nullopt,
                        QWidget *parent = nullptr);

    void setChange(std::optional<double> absolute, std::optional<double> percent);
    void setAlignment(Qt::Alignment alignment);

    // Empty when the part is not shown.
    QString absoluteText() const { return m_absolute; }
    QString percentText() const { return m_percent; }
    // The whole as read: parts joined by a space, or "—".
    QString text() const;
    PaletteRole colorRole() const { return m_role; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_absolute;
    QString m_percent;
    PaletteRole m_role = PaletteRole::Flat;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace veltroa::ui
