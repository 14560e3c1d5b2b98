// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/focus_visible.h"

#include <QAbstractButton>

class QPainter;

namespace veltroa::ui {

// What every button that paints itself shares: it follows the pointer (isHovered), shows a focus
// ring in --accent only while the focus came from the keyboard, and Enter, Return or Space press it.
// A screen reader sees a button. A subclass paints, sizes itself and calls paintFocusRing last.
class PaintedButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PaintedButton(QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    bool showsFocusRing() const { return m_focus.isShown(this); }

protected:
    // The pointer came or went; the default repaints.
    virtual void hoverChanged();
    // A 1 px --accent line along box (rounded when radius > 0), while showsFocusRing().
    void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius = 0) const;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_hovered = false;
    FocusVisible m_focus;
};

} // namespace veltroa::ui
