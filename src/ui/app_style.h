// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QProxyStyle>

namespace veltroa::ui {

// The look of the stock widgets the theme's palette alone does not give, drawn on Fusion without
// any style sheet:
// - scroll bars 8 px thick on a transparent track, the thumb --border-strong with 4 px corners,
//   zinc-700 while hovered, no arrow buttons;
// - inputs (line edits, spin and date boxes, combo boxes) framed by the FieldLook stored on them
//   with setFieldLook, or by the default one: transparent, 1 px --border, --accent while focused,
//   4 px corners, 4 px by 8 px of padding;
// - tooltips on --surface-2 with a 1 px --border-strong border;
// - push buttons as bare text, scroll areas without a frame or a painted viewport.
class AppStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    AppStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                         const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget = nullptr) const override;
};

} // namespace veltroa::ui
