#pragma once

#include "ui/focus_visible.h"

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace veltroa::frame {

// A navigation entry: label over an upper-case hint, highlighted while its route is shown. Enter or
// Space activate it; keyboard focus shows a ring in --accent.
class NavButton final : public QAbstractButton
{
    Q_OBJECT
public:
    NavButton(const QString &label, const QString &hint, QWidget *parent = nullptr);

    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    QString hint() const { return m_hint; }

    // The colours being shown right now (they fade between states).
    QColor backgroundColor() const { return m_background; }
    QColor labelColor() const { return m_label; }
    bool showsFocusRing() const { return m_focus.isShown(this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateColors(bool animate);

    QString m_hint;
    bool m_current = false;
    bool m_hovered = false;
    QColor m_background;
    QColor m_label;
    QColor m_fromBackground, m_toBackground, m_fromLabel, m_toLabel;
    QVariantAnimation *m_fade;
    ui::FocusVisible m_focus;
};

} // namespace veltroa::frame
