// SPDX-License-Identifier: Apache-2.0
// Every button that paints itself behaves the same to keyboard, pointer and screen reader: the
// navigation entry, the account button, ui::Button, the text link, the headline row and the
// elided link, each from the one base.
#include "frame/account_block.h"
#include "frame/nav_button.h"
#include "support/manual_clock.h"
#include "ui/controls.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/common/headline_row.h"
#include "views/news/news_widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

// A printable name and a factory. The parent owns the button that make returns; the clock is there
// for the kinds that need one, here the headline row.
struct Kind
{
    const char *name;
    std::function<ui::PaintedButton *(QWidget *parent, const host::Clock &clock)> make;
};

// The link colours are not --accent, so a pixel in --accent can only be the focus ring.
const QColor kLinkColor(0x80, 0x80, 0x80);
const QColor kLinkHover(0xa0, 0xa0, 0xa0);

// The suite runs once for each entry, so a new kind of painted button is covered by adding it
// here. Widgets and fonts are made inside the lambdas because this table is built before main,
// when no QApplication exists yet.
const Kind kKinds[] = {
    {"navigation entry",
     [](QWidget *parent, const host::Clock &) {
         return new frame::NavButton(QStringLiteral("News"), QStringLiteral("Headlines"), parent);
     }},
    {"account button",
     [](QWidget *parent, const host::Clock &) { return new frame::AccountButton(QStringLiteral("Sign in"), parent); }},
    {"button", [](QWidget *parent, const host::Clock &) { return new ui::Button(QStringLiteral("Save"), {}, parent); }},
    {"text link",
     [](QWidget *parent, const host::Clock &) {
         return new ui::TextLink(QStringLiteral("Sign out"), kLinkColor, kLinkHover, true, parent);
     }},
    {"headline row",
     [](QWidget *parent, const host::Clock &clock) {
         service::NewsItem item;
         item.uuid = QStringLiteral("u");
         item.title = QStringLiteral("Markets close higher");
         item.publisher = QStringLiteral("Wire");
         return new views::HeadlineRow(item, clock, parent);
     }},
    {"elided link",
     [](QWidget *parent, const host::Clock &) {
         return new views::ElidedLink(QStringLiteral("example.com/article"), ui::bodyFont(12), kLinkColor, kLinkHover,
                                      parent);
     }},
};

// Each test gets a fresh window with the button under test and a second one that holds the focus,
// so the button starts out unfocused and focus has somewhere to go.
class PaintedButtons : public ::testing::TestWithParam<Kind>
{
protected:
    PaintedButtons()
    {
        // The window counts as shown, so focus and painting work, without appearing on the
        // desktop.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(400, 120);
        // Something else to hold the focus before the button takes it.
        other = new ui::Button(QStringLiteral("Other"), {}, &window);
        other->move(0, 80);
        button = GetParam().make(&window, clock);
        // expandedTo takes the larger value in each direction: a hint of 60 by 30 becomes 120 by
        // 30. The button stays at the window's origin, with the other one below it at y = 80.
        button->resize(button->sizeHint().expandedTo(QSize(120, 28)));
        window.show();
        // A widget has focus only while its window is active, so without this hasFocus() would
        // stay false.
        QApplication::setActiveWindow(&window);
        other->setFocus(Qt::OtherFocusReason);
    }

    // Paints the button alone and counts the pixels that are exactly --accent. Blended pixels on
    // smooth edges do not match, so the count is for comparing with another count of the same
    // button, not for measuring the ring.
    int accentPixels()
    {
        const QImage image = button->grab().toImage();
        const QRgb accent = ui::ThemePalette::color(ui::PaletteRole::Accent).rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == accent;
        }
        return count;
    }

    // Declared before the window so that it outlives the buttons, which the window deletes; the
    // headline row is handed a reference to it.
    test::ManualClock clock;
    QWidget window;
    ui::Button *other = nullptr;
    ui::PaintedButton *button = nullptr;
};

// The spy is not cleared between keys, so the expected counts run on from 1 to 3, and a key that
// clicked twice would show at once.
TEST_P(PaintedButtons, EnterReturnAndSpaceEachClickOnce)
{
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicked.size(), 1) << "Return";
    // Enter on the keypad arrives with KeypadModifier, so this modifier has to be let through
    // although Control with Return is refused below.
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicked.size(), 2) << "Enter on the keypad";
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicked.size(), 3) << "Space";
    // With a modifier Enter is someone else's shortcut, and other keys press nothing.
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(button, Qt::Key_A);
    EXPECT_EQ(clicked.size(), 3);
}

TEST_P(PaintedButtons, FollowsThePointer)
{
    EXPECT_FALSE(button->isHovered());
    // Enter and leave are sent as plain events, so the result does not depend on where the real
    // pointer happens to be.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->isHovered());
}

TEST_P(PaintedButtons, ShowsTheFocusRingOnlyForKeyboardFocus)
{
    const struct
    {
        const char *how;
        Qt::FocusReason reason;
        bool ring;
    } cases[] = {
        {"Tab", Qt::TabFocusReason, true},
        {"Shift+Tab", Qt::BacktabFocusReason, true},
        {"a shortcut", Qt::ShortcutFocusReason, true},
        {"a click", Qt::MouseFocusReason, false},
    };
    // A kind may use --accent in its normal look, so the later counts are compared with this one
    // and not with zero.
    const int unfocused = accentPixels();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        button->setFocus(c.reason);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_EQ(button->showsFocusRing(), c.ring);
        // The ring is drawn, not only reported: pixels in --accent come with it and go without.
        if (c.ring)
            EXPECT_GT(accentPixels(), unfocused);
        else
            EXPECT_EQ(accentPixels(), unfocused);
        // Besides the checks below, this prepares the next case: setFocus on a widget that already
        // has the focus would bring no new focus event, and so no new reason.
        other->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(button->showsFocusRing()) << "the ring goes with the focus";
        EXPECT_EQ(accentPixels(), unfocused);
    }
}

TEST_P(PaintedButtons, IsANamedButtonToAScreenReader)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    // The text differs from kind to kind, so the name is only required not to be empty.
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// Every step of the highlight's fade, both ways, paints a fill between its two ends: a colour
// halfway there must not be taken for some other colour of a theme.
TEST(NavigationEntry, FadesThroughColoursBetweenItsEnds)
{
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(200, 80);
    auto *entry = new frame::NavButton(QStringLiteral("Markets"), QStringLiteral("Movers"), &window);
    // The width is fixed at 200 rather than taken from the hint, which leaves plain fill to the
    // right of the texts for the sample below.
    entry->resize(200, entry->sizeHint().height());
    entry->setCurrent(true);
    window.show();
    auto *fade = entry->findChild<QVariantAnimation *>();
    ASSERT_NE(fade, nullptr);
    const QColor bg = ui::ThemePalette::color(ui::PaletteRole::Bg);
    const QColor lit = ui::ThemePalette::color(ui::PaletteRole::Surface2);
    // Takes the ends in either order, as a theme may have the lit colour darker than the
    // background, and allows 1 for rounding: ends of 10 and 30 accept 9 to 31.
    const auto within = [](int value, int a, int b) {
        return value >= std::min(a, b) - 1 && value <= std::max(a, b) + 1;
    };
    // Out comes first because the entry was made current above; that way both passes are real
    // changes and start a fade.
    for (const bool current : {false, true}) {
        entry->setCurrent(current);
        ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
        // Paused, the fade moves only when the loop sets its time, so the result does not hang on
        // how fast the test runs.
        fade->pause();
        for (int ms = 0; ms <= fade->duration(); ms += 2) {
            fade->setCurrentTime(ms);
            QImage image(entry->size(), QImage::Format_RGB32);
            // The page colour goes under the entry first, as the entry alone is rendered: where
            // its fill is translucent or absent, the background shows as it would on the page.
            image.fill(bg);
            entry->render(&image, {}, {}, QWidget::DrawChildren);
            // Right of the texts, clear of the rounded corners.
            const QColor fill = image.pixelColor(entry->width() - 6, entry->height() / 2);
            EXPECT_TRUE(within(fill.red(), bg.red(), lit.red()) && within(fill.green(), bg.green(), lit.green())
                        && within(fill.blue(), bg.blue(), lit.blue()))
                << (current ? "in" : "out") << " at " << ms << " ms: " << qPrintable(fill.name());
        }
        // Ends this pass, so the next setCurrent begins a fade of its own.
        fade->stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PaintedButtons, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind> &kind) {
                             // Test names may hold only letters, digits and underscores, so the
                             // blanks are replaced: "text link" runs as
                             // Kinds/PaintedButtons.FollowsThePointer/text_link.
                             QString name = QString::fromLatin1(kind.param.name);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

} // namespace
