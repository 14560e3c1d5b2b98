// SPDX-License-Identifier: Apache-2.0
#include "ui/app_style.h"

#include "ui/controls.h"
#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>

namespace veltroa::ui {

namespace {

// Puts a custom look for inputs, scroll bars, tooltips and push buttons over Fusion and hands the
// rest to the proxied style. An input is treated when fieldLookOf finds a look for it:
// sizeFromContents adds the border and padding, subControlRect and subElementRect take them off
// again, and the draw methods paint in the rectangles that result. Painting and hit testing share
// the geometry helpers below, so a change there moves both. The style keeps no state of its own;
// it works from the option and widget it is given.
constexpr int kScrollBarThickness = metrics::scrollBarThickness;
// Keeps a thumb that can be grabbed however long the content is; scrollBarSlider applies it along
// the bar.
constexpr int kScrollBarSliderMin = 24;
// The half-pixel insets in drawField fit a border of exactly 1 px, so another width here needs
// other insets there.
constexpr int kBorder = 1;
// The room for a spin box's arrows or a combo box's drop-down mark, right of the padding.
constexpr int kIndicatorWidth = 16;
// At the sides the tip label's margin is 4 + 1 = 5 and polish adds 6 - 4 = 2, which makes 7: the
// border and 6 px of padding. Above and below, the margin of 5 is enough. The side padding must
// not be smaller than the vertical one, or the added margin turns negative.
constexpr int kTipPadX = 6;
constexpr int kTipPadY = 4;

QColor role(PaletteRole r)
{
    return ThemePalette::color(r);
}

// Focus outranks hover, and a state without a colour falls through to the next: a focused field
// with no focus colour still shows its hover colour under the mouse.
QColor borderColor(const FieldLook &look, QStyle::State state)
{
    if ((state & QStyle::State_HasFocus) && look.focusBorder.isValid())
        return themed(look.focusBorder);
    if ((state & QStyle::State_MouseOver) && look.hoverBorder.isValid())
        return themed(look.hoverBorder);
    return themed(look.border);
}

void drawField(QPainter *painter, const QRect &rect, const FieldLook &look, QStyle::State state)
{
    const QColor border = borderColor(look, state);
    // An invalid colour means that part is not wanted; with neither a fill nor a border the
    // painter is left untouched.
    if (!look.background.isValid() && !border.isValid())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(border.isValid() ? QPen(border, kBorder) : QPen(Qt::NoPen));
    painter->setBrush(look.background.isValid() ? QBrush(themed(look.background)) : QBrush(Qt::NoBrush));
    // The radius is that of the outer edge; the pen runs along the middle of the 1 px border.
    const qreal radius = std::max(0.0, look.radius - 0.5);
    // Half a pixel in on each side keeps the whole stroke inside rect: for a width of 100 the path
    // runs from 0.5 to 99.5 and the pen covers 0 to 100.
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->restore();
}

// A small chevron pointing up or down, centred in rect.
void drawChevron(QPainter *painter, const QRect &rect, bool up, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF centre = QRectF(rect).center();
    const qreal half = 3.0;
    // y grows downwards, so a negative rise lifts the tip: for up, the ends lie 1.5 px below the
    // centre and the tip 1.5 px above it.
    const qreal rise = up ? -1.5 : 1.5;
    QPainterPath path;
    path.moveTo(centre.x() - half, centre.y() - rise);
    path.lineTo(centre.x(), centre.y() + rise);
    path.lineTo(centre.x() + half, centre.y() - rise);
    painter->drawPath(path);
    painter->restore();
}

// With 4 px by 8 px of padding a field of 100 by 30 leaves 82 by 20. sizeFromContents adds the
// same amounts, so the two must change together or the text gets too little room.
QRect inside(const QRect &rect, const FieldLook &look)
{
    return rect.adjusted(kBorder + look.padding.left(), kBorder + look.padding.top(), -(kBorder + look.padding.right()),
                         -(kBorder + look.padding.bottom()));
}

// How much wider than its text a box with arrows or a drop-down mark is: the mark takes the
// right-hand padding and what more it needs.
int indicatorExtra(const FieldLook &look)
{
    // With 8 px of right padding the mark needs 16 - 8 = 8 more; from 16 px up it fits in the
    // padding and the box does not grow.
    return std::max(0, kIndicatorWidth - look.padding.right());
}

// The column of the arrows or the drop-down mark, at the right inside the border.
QRect indicatorColumn(const QRect &rect)
{
    // QRect::right() is the last pixel inside, hence the + 1. In a box 100 px wide at 0 the column
    // starts at 99 + 1 - 1 - 16 = 83 and ends at 98, leaving 99 to the border.
    return {rect.right() + 1 - kBorder - kIndicatorWidth, rect.top() + kBorder, kIndicatorWidth,
            rect.height() - 2 * kBorder};
}

// Where the text of a box with arrows or a drop-down mark goes.
QRect indicatorField(const QRect &rect, const FieldLook &look)
{
    // In that same box, with 8 px of side padding, the text runs from 9 to 82, right up to the
    // column.
    return inside(rect, look).adjusted(0, 0, -indicatorExtra(look), 0);
}

bool isPushButton(const QWidget *widget)
{
    // A null widget gives false, so callers need no check of their own; subclasses of QPushButton
    // count too.
    return qobject_cast<const QPushButton *>(widget) != nullptr;
}

// Slider geometry of a scroll bar without arrow buttons: the groove is the whole bar.
QRect scrollBarSlider(const QStyleOptionSlider *bar)
{
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? bar->rect.width() : bar->rect.height();
    int sliderLength = length;
    if (bar->maximum != bar->minimum) {
        // The difference of two ints can overflow an int, and so can page step times length, so
        // both are worked out in 64 bits.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // The slider takes the share of the bar that one page has of the whole: 200 px, a range of
        // 0 to 300 and a page step of 100 give 100 * 200 / 400 = 50 px.
        sliderLength = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        if (sliderLength < kScrollBarSliderMin || range > INT_MAX / 2)
            sliderLength = kScrollBarSliderMin;
        // A bar shorter than the minimum gets a slider as long as itself, so the travel used below
        // cannot go negative.
        sliderLength = std::min(sliderLength, length);
    }
    // The start moves over what the slider leaves free, not over the whole bar: position 150 of
    // 300 in the example puts it at 75 of 150 px.
    const int start = QStyle::sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                      length - sliderLength, bar->upsideDown);
    return horizontal ? QRect(bar->rect.left() + start, bar->rect.top(), sliderLength, bar->rect.height())
                      : QRect(bar->rect.left(), bar->rect.top() + start, bar->rect.width(), sliderLength);
}

} // namespace

// The proxy takes ownership of the Fusion style made here.
AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarThickness;
    case PM_ScrollBarSliderMin:
        return kScrollBarSliderMin;
    case PM_DefaultFrameWidth:
        if (fieldLookOf(widget))
            return kBorder;
        break;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        // With no bevel to sink in, a pressed button's text stays where it is.
        if (isPushButton(widget))
            return 0;
        break;
    case PM_ToolTipLabelFrameWidth:
        // The tip label's margin is one more than this: the border and the padding.
        return kTipPadY;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ToolTipLabel_Opacity:
        return 255;
    case SH_ScrollBar_Transient:
        // Transient bars fade in over the content and away again; with 0 they keep a strip of
        // their own.
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void AppStyle::polish(QWidget *widget)
{
    // The base goes first so that it cannot undo the settings below. StyledPanel is the shape a
    // scroll area starts with, so it counts as no frame asked for; a view that wants one has to
    // choose another shape.
    QProxyStyle::polish(widget);
    if (qobject_cast<QScrollBar *>(widget)) {
        // The thumb changes colour under the mouse.
        widget->setAttribute(Qt::WA_Hover);
    } else if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        // Scroll areas are see-through and unframed unless a view asks for a frame.
        if (area->frameShape() == QFrame::StyledPanel)
            area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
    } else if (widget->inherits("QTipLabel")) {
        // Tooltips: 4 px of padding above and below, 6 px at the sides, inside the border.
        widget->setContentsMargins(kTipPadX - kTipPadY, 0, kTipPadX - kTipPadY, 0);
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        if (const FieldLook *look = fieldLookOf(widget)) {
            drawField(painter, option->rect, *look, option->state);
            return;
        }
        // The line edit inside a spin or combo box: its box draws the frame.
        if (widget
            && (qobject_cast<const QAbstractSpinBox *>(widget->parentWidget())
                || qobject_cast<const QComboBox *>(widget->parentWidget())))
            return;
        break;
    case PE_FrameLineEdit:
        // The panel has already painted the border together with the fill; the base's frame would
        // go over it.
        if (fieldLookOf(widget))
            return;
        break;
    case PE_PanelTipLabel:
        painter->fillRect(option->rect, role(PaletteRole::Surface2));
        painter->setPen(role(PaletteRole::BorderStrong));
        painter->setBrush(Qt::NoBrush);
        // A 1 px outline reaches one pixel past the width and height given to drawRect, so one
        // less keeps the right and bottom edges inside the tip.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// The base draws a button as bevel and then label, each as a control of its own, so dropping the
// bevel keeps the text.
void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    // Push buttons are bare text in ButtonText: no bevel, no frame.
    if (element == CE_PushButtonBevel && isPushButton(widget))
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    switch (control) {
    case CC_ScrollBar:
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // The track stays transparent; only the thumb is drawn.
            if (bar->maximum == bar->minimum)
                return;
            // The slider is the active part while hovered or dragged.
            const bool hot = bar->activeSubControls & SC_ScrollBarSlider;
            // Half the thickness as radius rounds the thumb's ends into half circles.
            const qreal radius = metrics::scrollBarThickness / 2.0;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hot ? fixedColor(fixed::zinc700) : role(PaletteRole::BorderStrong));
            painter->drawRoundedRect(QRectF(scrollBarSlider(bar)), radius, radius);
            painter->restore();
            return;
        }
        break;
    case CC_SpinBox:
        if (const FieldLook *look = fieldLookOf(widget)) {
            // With an option of another type the break leaves the switch and the base draws the
            // box; subControlRect falls back in the same way, so painting and geometry stay in
            // step.
            const auto *box = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
            if (!box)
                break;
            drawField(painter, box->rect, *look, box->state);
            if (box->buttonSymbols == QAbstractSpinBox::NoButtons)
                return;
            const QColor color = themed(look->text);
            // An arrow has its full colour only while the box is enabled and that step is
            // possible: at the maximum, without wrapping, the up arrow fades to 0.35 and the down
            // arrow does not.
            const auto arrowColor = [&](bool enabled) {
                return enabled && (box->state & State_Enabled) ? color : withOpacity(color, 0.35);
            };
            // Asking subControlRect centres each arrow in the very area that takes its clicks.
            drawChevron(painter, subControlRect(control, option, SC_SpinBoxUp, widget), true,
                        arrowColor(box->stepEnabled & QAbstractSpinBox::StepUpEnabled));
            drawChevron(painter, subControlRect(control, option, SC_SpinBoxDown, widget), false,
                        arrowColor(box->stepEnabled & QAbstractSpinBox::StepDownEnabled));
            return;
        }
        break;
    case CC_ComboBox:
        if (const FieldLook *look = fieldLookOf(widget)) {
            // Only the frame and the mark are drawn here; QComboBox has its current text drawn
            // afterwards as a separate control.
            drawField(painter, option->rect, *look, option->state);
            drawChevron(painter, subControlRect(control, option, SC_ComboBoxArrow, widget), false,
                        withOpacity(themed(look->text), (option->state & State_Enabled) ? 1.0 : 0.35));
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                               const QWidget *widget) const
{
    switch (control) {
    case CC_ScrollBar:
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // The same slider rectangle is used for painting, so the thumb reacts exactly where it
            // shows.
            const QRect slider = scrollBarSlider(bar);
            const bool horizontal = bar->orientation == Qt::Horizontal;
            switch (subControl) {
            case SC_ScrollBarSlider:
                return slider;
            case SC_ScrollBarGroove:
                return bar->rect;
            case SC_ScrollBarSubPage:
                return horizontal
                    ? QRect(bar->rect.left(), bar->rect.top(), slider.left() - bar->rect.left(), bar->rect.height())
                    : QRect(bar->rect.left(), bar->rect.top(), bar->rect.width(), slider.top() - bar->rect.top());
            case SC_ScrollBarAddPage:
                // With the slider at 75 to 124 of 200 px, the page area before it is 0 to 74, and
                // the one after starts at 125 and is 199 - 124 = 75 px long.
                return horizontal
                    ? QRect(slider.right() + 1, bar->rect.top(), bar->rect.right() - slider.right(), bar->rect.height())
                    : QRect(bar->rect.left(), slider.bottom() + 1, bar->rect.width(),
                            bar->rect.bottom() - slider.bottom());
            default:
                // The arrow buttons end up here: an empty rectangle takes neither room nor clicks.
                return {};
            }
        }
        break;
    case CC_SpinBox:
        if (const FieldLook *look = fieldLookOf(widget)) {
            const auto *box = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
            if (!box)
                break;
            const bool buttons = box->buttonSymbols != QAbstractSpinBox::NoButtons;
            const QRect column = indicatorColumn(box->rect);
            switch (subControl) {
            case SC_SpinBoxFrame:
                return box->rect;
            case SC_SpinBoxEditField:
                return buttons ? indicatorField(box->rect, *look) : inside(box->rect, *look);
            case SC_SpinBoxUp:
                return buttons ? QRect(column.left(), column.top(), column.width(), column.height() / 2) : QRect();
            // The lower half takes the odd pixel, so no row is left out: a column of 25 px splits
            // into 12 and 13.
            case SC_SpinBoxDown:
                return buttons ? QRect(column.left(), column.top() + column.height() / 2, column.width(),
                                       column.height() - column.height() / 2)
                               : QRect();
            default:
                return {};
            }
        }
        break;
    case CC_ComboBox:
        if (const FieldLook *look = fieldLookOf(widget)) {
            switch (subControl) {
            case SC_ComboBoxFrame:
            case SC_ComboBoxListBoxPopup:
                return option->rect;
            case SC_ComboBoxEditField:
                return indicatorField(option->rect, *look);
            case SC_ComboBoxArrow:
                return indicatorColumn(option->rect);
            default:
                return {};
            }
        }
        break;
    default:
        break;
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (element == SE_LineEditContents) {
        if (const FieldLook *look = fieldLookOf(widget))
            return inside(option->rect, *look);
    }
    // A push button's text takes the whole button, which is as wide as the text.
    if (element == SE_PushButtonContents && isPushButton(widget))
        return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                                 const QWidget *widget) const
{
    const FieldLook *look = fieldLookOf(widget);
    // Spin and combo boxes are as high as a line edit with the same look: the text line and the
    // line edit's own 1 px above and below, whatever their inner parts ask for.
    const auto framed = [&](int indicator, bool lineHeight) {
        // A font line of 16 px and 4 px of padding make a spin or combo box 16 + 2 + 2 + 8 = 28 px
        // high. Without a widget there is no font to measure, and the given height stands.
        const int height = lineHeight && widget ? widget->fontMetrics().height() + 2 : contentsSize.height();
        // A text of 60 px with 8 px of padding at each side and a drop-down mark needs 60 + 2 + 16
        // + 8 = 86 px; indicatorField later takes off the same 26.
        return QSize(contentsSize.width() + 2 * kBorder + look->padding.left() + look->padding.right() + indicator,
                     height + 2 * kBorder + look->padding.top() + look->padding.bottom());
    };
    switch (type) {
    case CT_LineEdit:
        if (look)
            return framed(0, false);
        break;
    case CT_SpinBox:
        if (look) {
            const auto *box = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
            const bool buttons = box && box->buttonSymbols != QAbstractSpinBox::NoButtons;
            return framed(buttons ? indicatorExtra(*look) : 0, true);
        }
        break;
    case CT_ComboBox:
        if (look)
            return framed(indicatorExtra(*look), true);
        break;
    case CT_PushButton:
        // Bare text: as wide as the text really is, which the rounded-down width given can miss.
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
            button && isPushButton(widget)) {
            // Fractional advances are rounded up: text of 40.3 px needs 41. The larger width wins,
            // so contents wider than the text keep their room.
            const int textWidth = int(std::ceil(QFontMetricsF(widget->font()).horizontalAdvance(button->text)));
            return {std::max(contentsSize.width(), textWidth), contentsSize.height()};
        }
        break;
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

} // namespace veltroa::ui
