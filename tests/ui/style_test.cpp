// SPDX-License-Identifier: Apache-2.0
// The application style: the theme's look for stock widgets without any style sheet.
#include "support/theme_environment.h"
#include "ui/app_style.h"
#include "ui/controls.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace veltroa::ui {
namespace {

// Draws stock Qt widgets into images and compares single pixels with the theme's colours, so that
// what is painted is checked and not just what is set. The global test environment registered here
// belongs to gtest and is set up before the first test runs. Widgets come up off screen, are drawn
// over the window colour and are then probed at points picked to lie on a border, a thumb or a
// bare background. For inputs a field look is attached first, and the same points are read again
// once the state has changed to focus or hover.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);
using test::role;

// The widget as drawn on the window colour.
QImage render(QWidget *widget)
{
    // DrawChildren leaves out DrawWindowBackground, so a pixel the style does not paint keeps this
    // fill. Reading Bg from the image therefore means that nothing was drawn there.
    QPixmap pixmap(widget->size());
    pixmap.fill(role(PaletteRole::Bg));
    widget->render(&pixmap, {}, {}, QWidget::DrawChildren);
    return pixmap.toImage();
}

template <typename T>
std::unique_ptr<T> shown(QSize size)
{
    auto widget = std::make_unique<T>();
    // Must be set before show(): the widget is then polished and laid out as usual, but no window
    // appears on the desktop.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(size);
    widget->show();
    QCoreApplication::processEvents();
    return widget;
}

TEST(AppStyle, IsTheApplicationsStyleAndNoStyleSheetIsSet)
{
    EXPECT_NE(qobject_cast<AppStyle *>(QApplication::style()), nullptr);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), role(PaletteRole::Bg));
    EXPECT_EQ(QApplication::palette().color(QPalette::Text), role(PaletteRole::Fg));
    EXPECT_EQ(QApplication::font().pixelSize(), metrics::smallTextPx);
}

TEST(AppStyle, ScrollBarsAreThinThumbsOnATransparentTrack)
{
    auto bar = shown<QScrollBar>({8, 200});
    bar->setOrientation(Qt::Vertical);
    // The thumb's share is page step / (range + page step) = 100 / (300 + 100), so 50 of the 200
    // px. At value 0 it covers y 0 to 49: the probe at 25 hits its middle, those at 150 and 199
    // lie past it.
    bar->setRange(0, 300);
    bar->setPageStep(100);
    bar->setValue(0);
    EXPECT_EQ(bar->sizeHint().width(), 8);

    QImage image = render(bar.get());
    // The thumb starts at the top and takes a quarter of the length; no arrows, no track.
    EXPECT_EQ(image.pixelColor(4, 25), role(PaletteRole::BorderStrong));
    EXPECT_EQ(image.pixelColor(4, 150), role(PaletteRole::Bg));
    EXPECT_EQ(image.pixelColor(4, 199), role(PaletteRole::Bg));
    EXPECT_NE(image.pixelColor(0, 0), role(PaletteRole::BorderStrong)) << "the thumb has rounded ends";

    // Sent straight to the bar, so the result does not depend on where the real cursor is. The new
    // position lies on the thumb and the old one outside the bar.
    QHoverEvent move(QEvent::HoverMove, QPointF(4, 25), QPointF(4, 25), QPointF(-1, -1));
    QCoreApplication::sendEvent(bar.get(), &move);
    image = render(bar.get());
    EXPECT_EQ(image.pixelColor(4, 25), fixedColor(fixed::zinc700));
}

struct FieldCase
{
    const char *name;
    std::function<QWidget *()> make;
};

// Every kind of input draws the look it was given: background, border, and the focus border.
TEST(AppStyle, InputsDrawTheirFieldLook)
{
    // The three colours differ, so a probe tells border, background and focus border apart.
    FieldLook look;
    look.background = fixedColor(fixed::zinc900);
    look.border = fixedColor(fixed::zinc800);
    look.focusBorder = fixedColor(fixed::zinc600);
    look.padding = {12, 6, 12, 6};
    const FieldCase cases[] = {
        {"line edit", [] { return new QLineEdit; }},
        {"spin box", [] { return new QDoubleSpinBox; }},
        {"combo box",
         [] {
             auto *box = new QComboBox;
             box->addItems({QStringLiteral("Above"), QStringLiteral("Below")});
             return box;
         }},
    };
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        QWidget *field = c.make();
        // The window takes ownership and deletes the field at the end of the round.
        field->setParent(&window);
        // Comes before sizeHint(), which has to count the look's font, border and padding.
        setFieldLook(field, look);
        field->setGeometry(0, 0, 200, field->sizeHint().height());
        window.resize(220, 60);
        window.show();
        QCoreApplication::processEvents();

        EXPECT_EQ(field->sizeHint().height(), QFontMetrics(look.font).height() + 2 + 2 * 1 + 12)
            << "text, the line edit's own margins, border and padding";
        QImage image = render(field);
        EXPECT_EQ(image.pixelColor(100, 0), look.border);
        EXPECT_EQ(image.pixelColor(0, field->height() / 2), look.border);
        // x = 6 is past the 1 px border but still within the 12 px left padding, so no glyph can
        // be hit.
        EXPECT_EQ(image.pixelColor(6, field->height() - 3), look.background);

        // Qt gives a widget the keyboard focus only in the active window; without this call
        // setFocus() would merely be remembered.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(field->hasFocus());
        image = render(field);
        EXPECT_EQ(image.pixelColor(100, 0), look.focusBorder);
    }
}

TEST(AppStyle, HoverBorderShowsUnderTheMouseAndFocusWinsOverIt)
{
    FieldLook look;
    look.hoverBorder = role(PaletteRole::BorderStrong);
    auto edit = shown<QLineEdit>({200, 36});
    setFieldLook(edit.get(), look);
    EXPECT_TRUE(edit->testAttribute(Qt::WA_Hover));
    EXPECT_EQ(edit->font().pixelSize(), metrics::smallTextPx);
    EXPECT_EQ(edit->palette().color(QPalette::PlaceholderText), withOpacity(look.text, 0.5));

    QStyleOptionFrame option;
    option.initFrom(edit.get());
    option.rect = edit->rect();
    // Paints the frame directly with a chosen state, with no need for a real mouse or focus. The
    // state is assigned anew on each call, so flags from an earlier call do not linger.
    const auto border = [&](QStyle::State state) {
        QImage image(edit->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        option.state = state | QStyle::State_Enabled;
        edit->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, edit.get());
        return image.pixelColor(100, 0);
    };
    EXPECT_EQ(border({}), look.border);
    EXPECT_EQ(border(QStyle::State_MouseOver), look.hoverBorder);
    EXPECT_EQ(border(QStyle::State_MouseOver | QStyle::State_HasFocus), look.focusBorder);
}

TEST(AppStyle, AnInputWithoutALookIsTransparentWithTheDefaultBorder)
{
    // No look is attached, so the middle of the field must still show the window colour that
    // render() filled in.
    auto edit = shown<QLineEdit>({200, 30});
    const QImage image = render(edit.get());
    EXPECT_EQ(image.pixelColor(100, 0), role(PaletteRole::Border));
    EXPECT_EQ(image.pixelColor(100, 15), role(PaletteRole::Bg));
    // The line edit inside a spin box is no input of its own: its box draws the frame.
    QDoubleSpinBox box;
    EXPECT_EQ(fieldLookOf(box.findChild<QLineEdit *>()), nullptr);
    EXPECT_NE(fieldLookOf(&box), nullptr);
}

} // namespace
} // namespace veltroa::ui
