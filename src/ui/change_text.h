// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/theme.h"

#include <QWidget>

#include <optional>

class QPainter;

namespace veltroa::ui {

// The parts of a change as ChangeText shows them: "+1.23" and "(+0.46%)" 6 px apart, the percent
// at 80 % opacity, coloured by the absolute change when there is one, else by the percent change;
// "—" in --flat when neither is known. For views that paint changes themselves.
struct ChangeParts
{
    QString absolute; // empty when not shown
    QString percent; // empty when not shown
    PaletteRole role = PaletteRole::Flat;

    // The whole as read: parts joined by a space, or "—".
    QString text() const;
    int width(const QFontMetrics &metrics) const;
    // The parts cut to a width with "…" where needed: the percent part first, then the absolute one.
    ChangeParts fittedTo(const QFontMetrics &metrics, int width) const;
    // Draws the parts from x on a baseline with the painter's font.
    void paint(QPainter &painter, int x, int baseline) const;
};
ChangeParts changeParts(std::optional<double> absolute, std::optional<double> percent);

// A change as "+1.23" and "(+0.46%)" side by side, coloured by the absolute change when there is one,
// else by the percent change; "—" in --flat when neither is known.
class ChangeText final : public QWidget
{
    Q_OBJECT
public:
    explicit ChangeText(std::optional<double> absolute = std::nullopt, std::optional<double> percent = std::nullopt,
                        QWidget *parent = nullptr);

    void setChange(std::optional<double> absolute, std::optional<double> percent);
    // Parts made elsewhere: a part written otherwise ("•••" for an amount not to be shown).
    void setParts(const ChangeParts &parts);
    void setAlignment(Qt::Alignment alignment);

    // Empty when the part is not shown.
    QString absoluteText() const { return m_parts.absolute; }
    QString percentText() const { return m_parts.percent; }
    // The whole as read: parts joined by a space, or "—".
    QString text() const { return m_parts.text(); }
    PaletteRole colorRole() const { return m_parts.role; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChangeParts m_parts;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace veltroa::ui
