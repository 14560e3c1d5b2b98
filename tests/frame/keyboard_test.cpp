// SPDX-License-Identifier: Apache-2.0
// The frame by keyboard alone: navigation entries, Tab order, shortcuts and the focus ring.
#include "frame/account_block.h"
#include "frame/app_frame.h"
#include "frame/history_button.h"
#include "frame/nav_button.h"
#include "frame/search_box.h"
#include "frame/sidebar.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "views/common/headline_row.h"
#include "views/markets/index_strip.h"
#include "views/markets/markets_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace veltroa;
using frame::Route;

namespace {

// The indicators are drawn by the application's style, as in the application.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);

// WCAG contrast ratio of two opaque colours.
double contrast(QRgb a, QRgb b)
{
    // Relative luminance from 0 for black to 1 for white. Each channel is scaled to 0..1 and made
    // linear before weighting, as stored sRGB values are not proportional to light; the three
    // weights add up to 1.
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. Black against white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far the widget's left edge, where a ring or border is drawn, stands out from what lies
// just inside it, at mid-height.
double edgeContrast(QWidget *widget)
{
    // grab() renders the widget into a pixmap, so this works although the window is never on the
    // screen.
    const QImage image = widget->grab().toImage();
    const int y = image.height() / 2;
    // Column 5 is the reference and columns 0 to 2 are the edge. A ring drawn further in than that
    // would not be measured, and the widget must be at least six pixels wide.
    const QRgb inside = image.pixel(5, y);
    // 1.0 is the ratio of two equal colours, the lowest there is.
    double best = 1.0;
    for (int x = 0; x < 3; ++x)
        best = std::max(best, contrast(image.pixel(x, y), inside));
    return best;
}

// Sends keys and clicks to a frame that is laid out and active but not on the screen, then reads
// the route and the focus. The constructor makes the frame the active window, which the focus
// checks depend on. press() sends a key to whichever widget has the focus, so a test sets the
// focus first and each press may move it for the next. Focus is mostly given with a Tab reason,
// because the ring depends on how the focus arrived. The facilities are declared before the frame
// built from them.
class FrameKeyboardTest : public ::testing::Test
{
protected:
    FrameKeyboardTest()
    {
        appFrame.resize(1280, 800);
        // Set before show(), which would otherwise put the window on the desktop.
        appFrame.setAttribute(Qt::WA_DontShowOnScreen);
        appFrame.show();
        // Without an active window QApplication::focusWidget() would be null and press() would
        // send its keys to the frame itself.
        QApplication::setActiveWindow(&appFrame);
        test::drainEvents();
    }

    frame::NavButton *entry(Route route) const { return appFrame.sidebar()->entry(route); }

    // Presses a key where the focus is, as the keyboard would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Asked anew for every key, since the one before may have moved the focus. With no focus
        // anywhere the frame gets the key.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &appFrame;
        QTest::keyClick(target, key, modifiers);
        test::drainEvents();
    }

    QLineEdit *searchField() const { return appFrame.searchBox()->field(); }

    test::FakeFacilities fakes;
    frame::AppFrame appFrame{fakes.facilities};
};

TEST_F(FrameKeyboardTest, EnterAndSpaceActivateANavigationEntry)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // Back to Home for each key, so that every one of the three has to change the route by
        // itself. Key_Enter is the one on the keypad.
        appFrame.goTo(Route::Home);
        entry(Route::Alerts)->setFocus(Qt::TabFocusReason);
        press(key);
        EXPECT_EQ(appFrame.route(), Route::Alerts);
    }
}

TEST_F(FrameKeyboardTest, KeyboardFocusShowsTheRingAndAClickDoesNot)
{
    entry(Route::Home)->setFocus(Qt::TabFocusReason);
    // A real Tab press and not a set focus, so the ring's move from one entry to the next is
    // tested as well.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), entry(Route::News));
    EXPECT_TRUE(entry(Route::News)->showsFocusRing());
    EXPECT_FALSE(entry(Route::Home)->showsFocusRing());

    // The click does give the entry the focus; it is just the ring that must stay away.
    QTest::mouseClick(entry(Route::Watchlist), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), entry(Route::Watchlist));
    EXPECT_FALSE(entry(Route::Watchlist)->showsFocusRing());

    auto *signIn = appFrame.accountBlock()->signInButton();
    // Walking backwards with Shift+Tab counts as keyboard focus too.
    signIn->setFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(signIn->showsFocusRing());
}

TEST_F(FrameKeyboardTest, TabFollowsTheReadingOrder)
{
    entry(Route::Home)->setFocus(Qt::TabFocusReason);
    QStringList order{QApplication::focusWidget()->objectName()};
    // Stops at the content area or after twelve names. The expected order has eleven, so a wrong
    // one ends in a failed comparison and not in an endless loop.
    while (order.size() < 12 && order.last() != u"content") {
        press(Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    const QStringList expected{
        QStringLiteral("nav:home"),      QStringLiteral("nav:news"),      QStringLiteral("nav:watchlist"),
        QStringLiteral("nav:portfolio"), QStringLiteral("nav:alerts"),    QStringLiteral("nav:download"),
        QStringLiteral("nav:settings"),  QStringLiteral("accountSignIn"), QStringLiteral("accountRegister"),
        QStringLiteral("searchField"),   QStringLiteral("content")};
    EXPECT_EQ(order, expected);
}

TEST_F(FrameKeyboardTest, AltDigitsGoToTheEntriesInOrderAndFocusThem)
{
    const Route routes[] = {Route::Home,   Route::News,     Route::Watchlist, Route::Portfolio,
                            Route::Alerts, Route::Download, Route::Settings};
    // Starting in an input shows that the Alt shortcuts work from there as well.
    searchField()->setFocus();
    // Counts down so that every press changes the route: i = 6 is Alt+7 for Settings, and Alt+1
    // for Home comes last. Counting up would start with Home, which is already shown.
    for (int i = 6; i >= 0; --i) {
        press(Qt::Key(Qt::Key_1 + i), Qt::AltModifier);
        EXPECT_EQ(appFrame.route(), routes[i]) << "Alt+" << i + 1;
        EXPECT_EQ(QApplication::focusWidget(), entry(routes[i]));
        EXPECT_TRUE(entry(routes[i])->showsFocusRing());
    }
}

TEST_F(FrameKeyboardTest, CtrlKAndSlashFocusTheSearchButAFieldKeepsItsSlash)
{
    // Ctrl+K works from anywhere, also from inside an input.
    appFrame.goTo(Route::SignIn);
    test::drainEvents();
    auto *email = appFrame.currentView()->findChild<QLineEdit *>(QStringLiteral("email"));
    ASSERT_NE(email, nullptr);
    email->setFocus();
    QTest::keyClicks(email, QStringLiteral("ann"));
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), searchField());
    // The text is unchanged, so the shortcut did not also type its letter.
    EXPECT_EQ(email->text(), u"ann");

    // "/" is typed into the field that has the focus, the search field included.
    email->setFocus();
    press(Qt::Key_Slash);
    EXPECT_EQ(email->text(), u"ann/");
    EXPECT_EQ(QApplication::focusWidget(), email);
    // Leaves "/" in the search field, which the last part of this test needs as the text to be
    // selected.
    searchField()->setFocus();
    press(Qt::Key_Slash);
    EXPECT_EQ(searchField()->text(), u"/");

    // Outside a field it goes to the search, whose text is selected for replacing.
    entry(Route::News)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Slash);
    EXPECT_EQ(QApplication::focusWidget(), searchField());
    // The slash selected is the one typed before. The key that moved the focus was not typed, or
    // the selection would be gone.
    EXPECT_EQ(searchField()->selectedText(), u"/");
}

TEST_F(FrameKeyboardTest, F5ReloadsTheViewThroughItsRefreshSlot)
{
    // A view without refresh() is left alone.
    appFrame.goTo(Route::SignIn);
    QWidget *signIn = appFrame.currentView();
    // The fake client keeps the requests it was given, so their number shows whether a key press
    // loaded anything.
    const qsizetype sent = fakes.http.requests.size();
    press(Qt::Key_F5);
    EXPECT_EQ(appFrame.currentView(), signIn);
    EXPECT_EQ(fakes.http.requests.size(), sent);

    // Views with data offer refresh(); the first navigation entry whose view has it shows the rest.
    for (const auto *entries : {&frame::mainNavigation(), &frame::moreNavigation()}) {
        for (const frame::NavEntry &navEntry : *entries) {
            appFrame.goTo(navEntry.route);
            QWidget *view = appFrame.currentView();
            // The alerts, settings and share views reload what is stored on this machine, not
            // from the service; their own tests cover refresh().
            const bool local = navEntry.route == Route::Alerts || navEntry.route == Route::Settings
                || navEntry.route == Route::Download;
            // indexOfMethod() finds a slot by its signature and gives -1 when the view has none,
            // so no view class has to be known here.
            if (local || view->metaObject()->indexOfMethod("refresh()") < 0)
                continue;
            SCOPED_TRACE(frame::routeId(navEntry.route).toStdString());
            test::drainEvents();
            // Counted after the drain, so requests from opening the view are not taken for the
            // effect of F5.
            const qsizetype before = fakes.http.requests.size();
            press(Qt::Key_F5);
            // The same view stays and loads again.
            EXPECT_EQ(appFrame.currentView(), view);
            EXPECT_GT(fakes.http.requests.size(), before);
            // The first view that qualifies ends the test; the skip below is reached when there is
            // none.
            return;
        }
    }
    GTEST_SKIP() << "no view of a navigation entry has a refresh() slot yet";
}

TEST_F(FrameKeyboardTest, BackAndForwardFromTheKeysTheMouseAndTheHeader)
{
    struct Trigger
    {
        const char *name;
        // True goes back, false forward. Inside the lambdas below, press() is the fixture's method
        // and not this member.
        std::function<void(bool back)> press;
    };
    const Trigger triggers[] = {
        {"Alt+arrow", [this](bool back) { press(back ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier); }},
        {"mouse side button",
         [this](bool back) {
             QTest::mouseClick(appFrame.currentView(), back ? Qt::BackButton : Qt::ForwardButton);
             test::drainEvents();
         }},
        {"mouse side button pressed twice quickly",
         [this](bool back) {
             // Has to count as one step. Two steps back would land on the News of the round
             // before, and the check for Home would fail.
             QTest::mouseDClick(appFrame.currentView(), back ? Qt::BackButton : Qt::ForwardButton);
             test::drainEvents();
         }},
        {"header arrow",
         [this](bool back) {
             auto *arrow = back ? appFrame.backButton() : appFrame.forwardButton();
             // A button takes Space only while it has the focus, and press() sends the key to the
             // focused widget.
             arrow->setFocus(Qt::TabFocusReason);
             press(Qt::Key_Space);
         }},
    };
    for (const Trigger &trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        // Each round begins with Home behind and News shown. The new visits also drop whatever the
        // round before left ahead, so Forward is disabled again.
        appFrame.goTo(Route::Home);
        appFrame.goTo(Route::News);
        EXPECT_TRUE(appFrame.backButton()->isEnabled());
        EXPECT_FALSE(appFrame.forwardButton()->isEnabled());
        trigger.press(true);
        EXPECT_EQ(appFrame.route(), Route::Home);
        EXPECT_TRUE(appFrame.forwardButton()->isEnabled());
        trigger.press(false);
        EXPECT_EQ(appFrame.route(), Route::News);
        EXPECT_FALSE(appFrame.forwardButton()->isEnabled());
    }
    EXPECT_EQ(appFrame.backButton()->accessibleName(), u"Back");
    EXPECT_EQ(appFrame.forwardButton()->accessibleName(), u"Forward");
}

TEST_F(FrameKeyboardTest, OpeningAViewPutsTheFocusOnItsFirstControl)
{
    auto *content = appFrame.findChild<QWidget *>(QStringLiteral("content"));
    struct Case
    {
        // `open` leaves the starting place by one way of opening a view, and `route` is where it
        // must lead.
        const char *name;
        std::function<void()> open;
        Route route;
    };
    const Case cases[] = {
        {"Enter on a tile",
         [this] {
             // The focus starts inside the view that is about to be replaced, so it has to be
             // given to the new one.
             appFrame.currentView()->findChild<views::IndexStrip *>()->setFocus(Qt::TabFocusReason);
             press(Qt::Key_Return);
         },
         Route::Quote},
        {"a search result",
         [this] {
             searchField()->setFocus(Qt::TabFocusReason);
             // The signal stands for picking a match, with the focus still in the search field
             // outside the view.
             Q_EMIT appFrame.searchBox()->picked(QStringLiteral("msft"));
         },
         Route::Quote},
        {"the notification's Open quote",
         [this] {
             entry(Route::Alerts)->setFocus(Qt::TabFocusReason);
             // Here the focus is on a navigation entry, yet the request does not come from it, so
             // the focus moves into the quote all the same.
             Q_EMIT appFrame.alertEngine().quoteRequested(QStringLiteral("MSFT"));
         },
         Route::Quote},
        {"Back",
         [this] {
             // Home is visited, then the watchlist, so one step back reaches Home again as a newly
             // opened view.
             appFrame.goTo(Route::Watchlist);
             press(Qt::Key_Left, Qt::AltModifier);
         },
         Route::Home},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        appFrame.goTo(Route::Home);
        test::drainEvents();
        c.open();
        test::drainEvents();
        ASSERT_EQ(appFrame.route(), c.route);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // isAncestorOf() is false for the view itself, so the focus must be on a control within
        // it.
        ASSERT_TRUE(appFrame.currentView()->isAncestorOf(focus)) << focus->objectName().toStdString();
        // The view's first stop: one step back is the content area before it.
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), content);
    }

    // A view with nothing to press yet: the content area itself, which names the view.
    appFrame.goTo(Route::Home);
    entry(Route::Home)->setFocus(Qt::TabFocusReason);
    // Moves the focus off the navigation entry into the quote first; an entry that has the focus
    // would keep it, as the end of this test shows.
    Q_EMIT appFrame.alertEngine().quoteRequested(QStringLiteral("MSFT"));
    appFrame.openArticle(QStringLiteral("u-1"));
    EXPECT_EQ(QApplication::focusWidget(), content);
    EXPECT_EQ(content->accessibleDescription(), u"Article");

    // The navigation entries keep the focus for the next entry.
    entry(Route::News)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(appFrame.route(), Route::News);
    EXPECT_EQ(QApplication::focusWidget(), entry(Route::News));
}

TEST_F(FrameKeyboardTest, CtrlQClosesTheWindow)
{
    ASSERT_TRUE(appFrame.isVisible());
    searchField()->setFocus();
    // Sent while the search field has the focus: the window must close and the field must stay
    // empty, so the key was not typed.
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(appFrame.isVisible());
    EXPECT_EQ(searchField()->text(), QString());
}

TEST_F(FrameKeyboardTest, EveryFocusIndicatorStandsOutAtLeastThreeToOne)
{
    // The detour by News puts a place into the history, so the back arrow is enabled and can take
    // the focus. Ending on Home makes that entry the current one.
    appFrame.goTo(Route::News);
    appFrame.goTo(Route::Home);
    test::drainEvents();
    struct Case
    {
        const char *name;
        QWidget *widget;
    };
    const Case cases[] = {
        {"content area", appFrame.findChild<QWidget *>(QStringLiteral("content"))},
        {"search field", searchField()},
        {"navigation entry", entry(Route::News)},
        {"current navigation entry", entry(Route::Home)},
        {"header arrow", appFrame.backButton()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.widget, nullptr);
        // Alerts is not among the cases, so each widget is first measured without the focus.
        entry(Route::Alerts)->setFocus(Qt::TabFocusReason);
        test::drainEvents();
        const double resting = edgeContrast(c.widget);
        c.widget->setFocus(Qt::TabFocusReason);
        test::drainEvents();
        ASSERT_TRUE(c.widget->hasFocus());
        const double focused = edgeContrast(c.widget);
        // Both conditions are needed: a border that already stands out at rest could reach 3 by
        // itself, and a slight change on focus could stay below it.
        EXPECT_GE(focused, 3.0);
        EXPECT_GT(focused, resting) << "the focus shows";
    }
}

} // namespace
