// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/painted_button.h"

namespace veltroa::frame {

// The header's Back or Forward control: a painted arrow, muted while there is nowhere to go.
class HistoryButton final : public ui::PaintedButton
{
    Q_OBJECT
public:
    enum class Direction { Back, Forward };

    explicit HistoryButton(Direction direction, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Direction m_direction;
};

} // namespace veltroa::frame
