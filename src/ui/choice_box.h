// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QComboBox>

namespace veltroa::ui {

// The one drop-down: its accessible name is its caption (setAccessibleName) and its value and
// text are the current choice. Qt's own interface for a combo box on Linux gives the current text
// as the name, so a screen reader read the caption and the choice together as the name
// ("Direction, crosses above") and the value again.
//
// It is always wide enough for its longest choice in its own font, so no choice is ever cut: the
// stock hint measures in whole pixels and leaves out the label's inset. It grows and shrinks with
// its items and its font; a layout can give it more room but never less.
class ChoiceBox final : public QComboBox
{
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    int fittedWidth() const;
    void refit();

    mutable int m_fittedWidth = -1; // -1 until measured again
};

} // namespace veltroa::ui
