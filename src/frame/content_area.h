// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/focus_visible.h"

#include <QScrollArea>

namespace veltroa::frame {

// The scrolling area that holds the view. It is a Tab stop of its own, so that Page Up, Page Down
// and the arrows scroll the view from the keyboard; while it has the keyboard focus a 2 px
// --accent ring is drawn over its edge, above the view.
class ContentArea final : public QScrollArea
{
    Q_OBJECT
public:
    explicit ContentArea(QWidget *parent = nullptr);

    bool showsFocusRing() const { return m_focus.isShown(this); }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateRing();

    ui::FocusVisible m_focus;
    QWidget *m_ring;
};

} // namespace veltroa::frame
