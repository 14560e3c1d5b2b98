// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace veltroa::ui {

// What a browser calls focus-visible: a painted button shows its focus ring while the focus came
// from the keyboard (Tab, a shortcut), not after a click. Feed it the widget's focus events.
class FocusVisible
{
public:
    void focusIn(const QFocusEvent *event) { m_keyboard = event->reason() != Qt::MouseFocusReason; }
    void focusOut() { m_keyboard = false; }
    bool isShown(const QWidget *widget) const { return m_keyboard && widget->hasFocus(); }

private:
    bool m_keyboard = false;
};

// Enter and Return activate a focused button, as Space does.
inline bool isEnterKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace veltroa::ui
