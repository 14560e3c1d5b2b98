// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/painted_button.h"

#include <QColor>

class QVariantAnimation;

namespace veltroa::frame {

// A navigation entry: label over an upper-case hint, highlighted while its route is shown; the
// highlight fades in and out.
class NavButton final : public ui::PaintedButton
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hoverChanged() override;
    // A new theme ends a fade at once, in the new colours: its mixed colours belong to neither.
    // For the same reason the colours are painted as they are, never through ui::themed(): a
    // colour halfway through a fade can equal some other colour of the other theme exactly.
    void changeEvent(QEvent *event) override;

private:
    void updateColors(bool animate);

    QString m_hint;
    bool m_current = false;
    QColor m_background;
    QColor m_label;
    QColor m_fromBackground, m_toBackground, m_fromLabel, m_toLabel;
    QVariantAnimation *m_fade;
};

} // namespace veltroa::frame
