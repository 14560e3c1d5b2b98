// SPDX-License-Identifier: Apache-2.0
#include "views/alerts/alerts_view.h"
#include "views/common/undo_line.h"

#include "service/json_text.h"
#include "support/qt_wait.h"
#include "support/view_harness.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/table_view.h"

#include <QAccessible>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using service::Json;

namespace {

// Drives the alerts view through its own widgets, with simulated keys and clicks, and checks what
// it shows, stores and asks of the service. The fixture's harness holds the fake store, HTTP,
// clock and notification backend, plus the alert engine that runs beside the view. A typical test
// seeds the store, opens the view, acts, answers the waiting quotes request, steps the clock and
// reads the rows back as text. After a successful add there are two requests to answer in turn,
// first the form's symbol check and then the engine's price check. Alerts written to the store
// behind an open view need refresh() before it shows them.
const QString kAlerts = QStringLiteral("tarvane:alerts");
// Taken from the view's own constant, so the tests step the fake clock by exactly the wait after
// which a removal is stored.
constexpr qint64 kUndoMs = views::UndoLine::kUndoTime.count();

class AlertsViewTest : public ::testing::Test
{
protected:
    // Builds a fresh view over the same harness, so a test may call it more than once and keep its
    // stored data. On a second call the new view is constructed before the old one is destroyed by
    // the assignment. The returned reference holds until the next open() or view.reset().
    views::AlertsView &open()
    {
        view = std::make_unique<views::AlertsView>(h.context);
        view->resize(900, 600);
        view->show();
        // Lets work queued by the construction and the show run before the test looks at anything.
        test::drainEvents();
        return *view;
    }

    // These lookups go by object name and dereference the view, so open() must come first. A
    // renamed widget makes them return null.
    QLineEdit *symbol() const { return view->findChild<QLineEdit *>(QStringLiteral("symbol")); }
    QLineEdit *price() const { return view->findChild<QLineEdit *>(QStringLiteral("price")); }
    QComboBox *direction() const { return view->findChild<QComboBox *>(QStringLiteral("direction")); }
    ui::Button *button(const char *name) const { return view->findChild<ui::Button *>(QString::fromUtf8(name)); }
    QWidget *banner() const { return view->findChild<QWidget *>(QStringLiteral("permissionBanner")); }

    // Types key by key rather than calling setText(), so the fields' handling of user input runs
    // too, such as turning "aapl" into "AAPL". The fields are cleared first because typed keys are
    // added to the text already there.
    void fill(const QString &symbolText, const QString &priceText)
    {
        symbol()->clear();
        price()->clear();
        QTest::keyClicks(symbol(), symbolText);
        QTest::keyClicks(price(), priceText);
    }

    // Each row as the user reads it: "AAPL above 150 | armed".
    QStringList rows() const
    {
        // Runs queued updates first, so the rows are read after the view has caught up with the
        // last action.
        test::drainEvents();
        QStringList shown;
        // Row widgets are found by the start of their object name, so the part after the colon
        // does not matter here.
        for (QWidget *row : view->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^alert:")))) {
            // isHidden() is about the row itself and not its parents, so a row that has been taken
            // off the screen is skipped even though the widget still exists.
            if (row->isHidden())
                continue;
            shown.append(row->findChild<ui::ElidedLabel *>(QStringLiteral("symbol"))->text() + u' '
                         + row->findChild<QLabel *>(QStringLiteral("condition"))->text() + u" | "
                         + row->findChild<QLabel *>(QStringLiteral("state"))->text());
        }
        return shown;
    }

    // The tests use the position in this list as the row number. The list shifts as soon as a row
    // goes, so it is fetched again after each removal rather than kept.
    QList<ui::Button *> removeButtons() const
    {
        test::drainEvents();
        QList<ui::Button *> buttons;
        for (ui::Button *button : view->findChildren<ui::Button *>(QStringLiteral("remove"))) {
            // Visible relative to the view: a button inside a hidden row is left out, whether or
            // not the view itself is on screen.
            if (button->isVisibleTo(view.get()))
                buttons.append(button);
        }
        return buttons;
    }

    // A label that does not exist counts as not shown, so a positive check fails cleanly instead
    // of crashing.
    bool emptyTextShown() const
    {
        test::drainEvents();
        auto *empty = view->findChild<QLabel *>(QStringLiteral("noAlerts"));
        return empty && empty->isVisibleTo(view.get());
    }

    // Writes the JSON text straight under the key, past the view and the state functions. This
    // lets a test store alerts with members of its own choosing or leave some out.
    void storeAlerts(const Json &alerts) { h.fakes.store.values.insert(kAlerts, service::compactJsonText(alerts)); }

    // Answers the open quotes request for `symbol` (the form's check or the engine's) with its price.
    void answerQuote(const char *symbol, std::optional<double> price)
    {
        const QString part = u"symbols=" + QString::fromUtf8(symbol);
        // A fatal assertion in a helper ends the helper and not the calling test, which runs on
        // and usually fails at its next check.
        ASSERT_TRUE(test::waitUntil([&] { return !h.fakes.http.pendingMatching(part).isEmpty(); })) << "nothing asked";
        // Without a price the reply is a valid but empty list, {"quotes":[]}, which is how a
        // symbol the service does not know is played.
        Json quotes = Json::array();
        if (price)
            quotes.push_back({{"symbol", symbol}, {"regularMarketPrice", *price}});
        // Answers just the first matching request. When the form and the engine have both asked
        // for the same symbol, two calls are needed.
        h.fakes.http.respond(h.fakes.http.pendingMatching(part).first(), 200,
                             QByteArray::fromStdString(service::compactJson({{"quotes", quotes}})));
        // The reply's handlers must have run before the caller checks the store or the rows.
        test::drainEvents();
    }

    // The form's error line. It is looked up anew on each call, so it belongs to the view that is
    // open now.
    QLabel *failure() const { return view->findChild<QLabel *>(QStringLiteral("failure")); }

    // The notes under the rows, in order; empty for a row without one.
    QStringList notes() const
    {
        // As in rows(), queued updates run first and hidden rows are skipped, so notes()[i]
        // belongs to the same row as rows()[i].
        test::drainEvents();
        QStringList shown;
        for (QWidget *row : view->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^alert:")))) {
            if (row->isHidden())
                continue;
            auto *note = row->findChild<QLabel *>(QStringLiteral("note"));
            // A note that is not visible gives an empty string instead of being left out, which
            // keeps the positions in step with the rows.
            shown.append(note->isVisibleTo(row) ? note->text() : QString());
        }
        return shown;
    }

    // Declared before the view so that it is destroyed after it: members go in reverse order, and
    // the view works on the harness's context until its end.
    test::ViewHarness h;
    // Null until open(). Resetting it plays the user leaving the view.
    std::unique_ptr<views::AlertsView> view;
};

// Goes through inputs the form has to refuse by itself, before any request is sent, and then shows
// that a good input still works in the same view.
TEST_F(AlertsViewTest, WhatIsNotAPositiveNumberOrHasNoSymbolAddsNothingAndSaysWhy)
{
    open();
    // Blanks count as empty, and an empty price is reported as not positive rather than as no
    // number. 1e400 lies beyond the largest double, about 1.8e308, and is refused as no number.
    // The last case has both fields wrong and expects the symbol's message, so the symbol is
    // judged first.
    const struct
    {
        QString symbol;
        QString price;
        const char *message;
    } cases[] = {
        {QStringLiteral("AAPL"), QStringLiteral("abc"), "Price must be a number"},
        {QStringLiteral("AAPL"), QStringLiteral("0"), "Price must be positive"},
        {QStringLiteral("AAPL"), QStringLiteral("-5"), "Price must be positive"},
        {QStringLiteral("AAPL"), QString(), "Price must be positive"},
        {QStringLiteral("AAPL"), QStringLiteral("   "), "Price must be positive"},
        {QStringLiteral("AAPL"), QStringLiteral("1e400"), "Price must be a number"},
        {QStringLiteral("AAPL"), QStringLiteral("0x10"), "Price must be a number"},
        {QStringLiteral("AAPL"), QStringLiteral("Infinity"), "Price must be a number"},
        {QStringLiteral("AAPL"), QStringLiteral("12.5.1"), "Price must be a number"},
        {QStringLiteral("AAPL"), QStringLiteral("1,500"), "Write the price without commas"},
        {QStringLiteral("   "), QStringLiteral("10"), "Symbol is required"},
        {QString(), QStringLiteral("abc"), "Symbol is required"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.symbol + u'|' + c.price).toStdString());
        fill(c.symbol, c.price);
        QTest::mouseClick(button("add"), Qt::LeftButton);
        test::drainEvents();
        EXPECT_TRUE(failure()->isVisible());
        EXPECT_EQ(failure()->text(), QString::fromUtf8(c.message));
        // Plain text keeps anything that looks like markup in a message from being rendered.
        EXPECT_EQ(failure()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(state::loadAlerts(h.fakes.store).isEmpty());
        // The form keeps what was typed, spaces included, so the user can correct it instead of
        // starting over.
        EXPECT_EQ(symbol()->text(), c.symbol);
        EXPECT_EQ(price()->text(), c.price);
    }
    EXPECT_TRUE(emptyTextShown());
    // Checked after all the cases: none of them reached the service, and none started the engine.
    EXPECT_TRUE(h.fakes.http.requests.isEmpty());
    EXPECT_FALSE(h.engine.isRunning());

    // A sound alert clears the message.
    fill(QStringLiteral("AAPL"), QStringLiteral("150"));
    QTest::mouseClick(button("add"), Qt::LeftButton);
    // The message is gone as soon as the button is pressed, before the service has answered.
    EXPECT_FALSE(failure()->isVisible());
    // 140 lies below the target of 150, so the alert is added without its condition already
    // holding.
    answerQuote("AAPL", 140);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("AAPL above 150 | armed")});
}

// A well-formed symbol is still checked with the service before anything is stored. The two ways
// this can fail have different messages, because "unknown" is an answer and a broken connection is
// not.
TEST_F(AlertsViewTest, ASymbolTheServiceDoesNotKnowOrCannotCheckAddsNothing)
{
    const struct
    {
        const char *what;
        // True answers with an empty list of quotes, false breaks the connection.
        bool answered;
        const char16_t *message;
    } cases[] = {
        {"unknown", true, u"No instrument called XYZ"},
        {"no answer", false, u"Could not check XYZ: the service did not answer. Nothing was added."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The second round opens a new view on the same fakes. Without clearing the log, the count
        // of one request below would include the round before.
        h.fakes.http.requests.clear();
        open();
        fill(QStringLiteral("xyz"), QStringLiteral("10"));
        QTest::mouseClick(button("add"), Qt::LeftButton);
        // A function rather than a stored list, because the pending requests change between the
        // uses.
        const auto pending = [&] { return h.fakes.http.pendingMatching(QStringLiteral("symbols=XYZ")); };
        ASSERT_TRUE(test::waitUntil([&] { return !pending().isEmpty(); }));
        // While the symbol is checked, a second press sends nothing more.
        QTest::keyClick(price(), Qt::Key_Return);
        // A second request might be queued rather than sent at once, so events are run before
        // counting.
        test::drainEvents();
        EXPECT_EQ(h.fakes.http.requests.size(), 1);
        if (c.answered)
            answerQuote("XYZ", std::nullopt);
        else
            h.fakes.http.fail(pending().first(), QStringLiteral("Connection refused"));
        test::drainEvents();
        EXPECT_TRUE(failure()->isVisible());
        EXPECT_EQ(failure()->text(), QString::fromUtf16(c.message));
        EXPECT_TRUE(state::loadAlerts(h.fakes.store).isEmpty());
        EXPECT_TRUE(emptyTextShown());
        // Typed as "xyz" and kept in capitals, because the field changes the text as it is typed.
        EXPECT_EQ(symbol()->text(), u"XYZ");
        EXPECT_EQ(price()->text(), u"10");
        EXPECT_FALSE(h.engine.isRunning());
        // The button is disabled during the check and has to come back after a failure, or the
        // user could not try again.
        EXPECT_TRUE(button("add")->isEnabled());
    }
}

// Follows one alert from typing to the engine's first check. The price 20 answers the form and 13
// the engine, both above the target of 12.5, so nothing fires.
TEST_F(AlertsViewTest, AddStoresTheAlertShowsItAndChecksItAtOnce)
{
    open();
    QTest::keyClicks(symbol(), QStringLiteral("aapl"));
    EXPECT_EQ(symbol()->text(), u"AAPL");
    // Entry 1 is "crosses below"; the price entries come before the move entries at 2 to 4.
    direction()->setCurrentIndex(1);
    // The spaces around the number are dropped: " 12.5 " is stored as 12.5.
    QTest::keyClicks(price(), QStringLiteral(" 12.5 "));
    QTest::mouseClick(button("add"), Qt::LeftButton);
    EXPECT_FALSE(button("add")->isEnabled()) << "the symbol is being checked";
    // Nothing is stored until the service has confirmed the symbol.
    EXPECT_TRUE(state::loadAlerts(h.fakes.store).isEmpty());
    answerQuote("AAPL", 20);

    const QList<state::PriceAlert> stored = state::loadAlerts(h.fakes.store);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].symbol, u"AAPL");
    EXPECT_EQ(stored[0].direction, u"below");
    EXPECT_EQ(stored[0].price, 12.5);
    // The side comes from the price in the check: 20 is above 12.5, so the alert starts above its
    // target and a later fall through 12.5 is a real crossing.
    EXPECT_EQ(stored[0].side, u"above");
    EXPECT_EQ(rows(), QStringList{QStringLiteral("AAPL below 12.5 | armed")});
    EXPECT_EQ(notes(), QStringList{QString()});
    // A successful add empties symbol and price but leaves the direction, unlike a failed one,
    // which keeps all that was typed.
    EXPECT_TRUE(symbol()->text().isEmpty());
    EXPECT_TRUE(price()->text().isEmpty());
    EXPECT_EQ(direction()->currentText(), u"crosses below");
    EXPECT_FALSE(emptyTextShown());
    EXPECT_TRUE(button("add")->isEnabled());

    // The engine was restarted and checks at once; the price has not crossed yet.
    EXPECT_TRUE(h.engine.isRunning());
    // This answers the engine, not the form. 13 is still above 12.5, so there is no crossing and
    // no notification.
    answerQuote("AAPL", 13);
    EXPECT_TRUE(h.fakes.notificationBackend.shown.isEmpty());

    // The same alert again is a second one.
    fill(QStringLiteral("aapl"), QStringLiteral("12.5"));
    // Return in the price field submits the form just as the button does.
    QTest::keyClick(price(), Qt::Key_Return);
    answerQuote("AAPL", 13);
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("AAPL below 12.5 | armed"), QStringLiteral("AAPL below 12.5 | armed")}));
    const QList<state::PriceAlert> both = state::loadAlerts(h.fakes.store);
    ASSERT_EQ(both.size(), 2);
    // Alerts equal in symbol, direction and price must still differ in id, so that each can be
    // told apart.
    EXPECT_NE(both[0].id, both[1].id);
}

// The last three directions watch the day's change instead of a price. The same input field then
// takes a percentage, and its placeholder, accessible name and error message change with it.
TEST_F(AlertsViewTest, AMoveChoiceAddsAnAlertOnTheDaysChangeInPercent)
{
    const struct
    {
        // The entry's index in the direction box.
        int choice;
        const char *direction;
        const char16_t *row;
    } cases[] = {
        {2, "up", u"AAPL up more than 5% | armed"},
        {3, "down", u"AAPL down more than 5% | armed"},
        {4, "either", u"AAPL moves more than 5% | armed"},
    };
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.direction);
        // Each round starts from an empty list. The store is emptied behind the view's back, so
        // refresh() is needed to make the view drop its row.
        h.fakes.store.values.remove(kAlerts);
        view->refresh();
        direction()->setCurrentIndex(c.choice);
        EXPECT_EQ(price()->placeholderText(), u"Percent");
        EXPECT_EQ(price()->accessibleName(), u"Percent move");
        fill(QStringLiteral("AAPL"), QStringLiteral("0"));
        QTest::mouseClick(button("add"), Qt::LeftButton);
        // The same rule as for a price, but worded for the kind of value now being entered.
        EXPECT_EQ(failure()->text(), u"Percent must be positive");
        fill(QStringLiteral("AAPL"), QStringLiteral("5"));
        QTest::mouseClick(button("add"), Qt::LeftButton);
        // The engine's own check of the alert before may be out first.
        for (int round = 0; round < 2 && state::loadAlerts(h.fakes.store).isEmpty(); ++round)
            answerQuote("AAPL", 20);
        // Up to two answers were given above, because the engine started by an earlier round may
        // have its own AAPL request waiting ahead of the form's.
        const QList<state::PriceAlert> stored = state::loadAlerts(h.fakes.store);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_TRUE(state::isMoveAlert(stored[0]));
        EXPECT_EQ(stored[0].direction, QString::fromUtf8(c.direction));
        // The typed 5 goes into percent while price stays 0, so the two kinds of alert do not
        // share a member.
        EXPECT_EQ(stored[0].percent, 5);
        EXPECT_EQ(stored[0].price, 0);
        EXPECT_FALSE(stored[0].side) << "a move has no side of a target";
        EXPECT_EQ(rows(), QStringList{QString::fromUtf16(c.row)});
    }
    // Going back to a price direction must also bring back the price wording.
    direction()->setCurrentIndex(0);
    EXPECT_EQ(price()->placeholderText(), u"Price");
    EXPECT_EQ(price()->accessibleName(), u"Target price");
}

// Guards two things about the direction box: a screen reader gets its name and its current choice
// separately, and no choice is cut off at a narrow, a normal or a wide view.
TEST_F(AlertsViewTest, TheDirectionIsNamedApartFromItsChoiceAndEveryChoiceFits)
{
    open();
    QComboBox *box = direction();
    ASSERT_EQ(box->count(), 5);
    for (const int width : {420, 900, 1600}) {
        view->resize(width, 600);
        test::drainEvents();
        for (int i = 0; i < box->count(); ++i) {
            SCOPED_TRACE(box->itemText(i).toStdString() + " at " + std::to_string(width));
            box->setCurrentIndex(i);
            // Name and value are asked for separately. If the choice were used as the name, the
            // user would hear "crosses below" with no hint of what it sets.
            QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(box);
            ASSERT_NE(spoken, nullptr);
            EXPECT_EQ(spoken->role(), QAccessible::ComboBox);
            EXPECT_EQ(spoken->text(QAccessible::Name), u"Direction");
            EXPECT_EQ(spoken->text(QAccessible::Value), box->itemText(i));
            ASSERT_NE(spoken->textInterface(), nullptr);
            // Some readers go through the text interface instead of the value, so it has to give
            // the same full text.
            EXPECT_EQ(spoken->textInterface()->text(0, spoken->textInterface()->characterCount()), box->itemText(i));
            // The text's place inside the box, less the label's inset of 1 px on each side, holds the
            // whole text.
            QStyleOptionComboBox option;
            // Copies the box's state, size and font into the option, so the style computes the
            // rectangle for this very box at its current width.
            option.initFrom(box);
            option.currentText = box->currentText();
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            // For example, a field 102 px wide leaves 100 px for the text, and a choice 100.5 px
            // wide would fail.
            EXPECT_GE(qreal(field.width() - 2), QFontMetricsF(box->font()).horizontalAdvance(box->itemText(i)));
        }
    }
}

// Covers the firings read at opening, one that arrives while the view is open, and the clearing of
// them all.
TEST_F(AlertsViewTest, TheHistoryShowsFiringsNewestFirstAndClears)
{
    // The second firing has neither a price nor a change. Such gaps must show as a dash and not as
    // zero.
    state::appendAlertHistory(
        h.fakes.store,
        {{2'000, QStringLiteral("a2"), QStringLiteral("MSFT up more than 5%"), QStringLiteral("MSFT"), 410.5, 6.25},
         {1'000, QStringLiteral("a1"), QStringLiteral("AAPL above 150"), QStringLiteral("AAPL"), std::nullopt,
          std::nullopt}});
    open();
    auto *table = view->findChild<ui::TableView *>(QStringLiteral("alertHistory"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    // Columns are time, condition, price with two decimals and change with its sign. The time
    // comes from firedAtText() itself, so this test does not depend on the locale.
    const QStringList expected[] = {
        {views::firedAtText(2'000), QStringLiteral("MSFT up more than 5%"), QStringLiteral("410.50"),
         QStringLiteral("+6.25%")},
        {views::firedAtText(1'000), QStringLiteral("AAPL above 150"), QStringLiteral("\u2014"),
         QStringLiteral("\u2014")},
    };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(table->cell(row, column).text, expected[row][column]) << row << "," << column;
    }
    auto *empty = view->findChild<QLabel *>(QStringLiteral("noHistory"));
    EXPECT_FALSE(empty->isVisibleTo(view.get()));

    // A firing while the view is shown comes in on top.
    storeAlerts(
        Json::array({{{"id", "a3"}, {"symbol", "NVDA"}, {"direction", "above"}, {"price", 100}, {"createdAt", 1}}}));
    // The alert was written straight to the store, so the open view has to read it again.
    view->refresh();
    h.engine.startAlertEngine();
    // 99 is the first price seen and lies below the target of 100. It gives the alert a starting
    // side and fires nothing.
    answerQuote("NVDA", 99);
    // After 30 seconds the engine asks again. The 101 that follows has passed 100 from below,
    // which is the firing.
    h.fakes.clock.advance(30'000);
    answerQuote("NVDA", 101);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->cell(0, 1).text, u"NVDA above 100");
    EXPECT_EQ(table->cell(0, 2).text, u"101.00");

    QTest::mouseClick(button("clearHistory"), Qt::LeftButton);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(table->isVisibleTo(view.get()));
    EXPECT_TRUE(empty->isVisibleTo(view.get()));
    EXPECT_EQ(empty->text(), u"No alert has fired yet.");
    EXPECT_FALSE(button("clearHistory")->isEnabled());
    // Clearing takes the key out of the store instead of leaving an empty list behind.
    EXPECT_FALSE(h.fakes.store.values.contains(QStringLiteral("tarvane:alerthistory")));
}

// An alert fires on a crossing and not on a state. One that already holds when added is stored as
// armed with a note, and the price must first go back over the target before it can fire.
TEST_F(AlertsViewTest, AnAlertWhoseConditionHoldsAtAddSaysSoAndWaitsForACrossing)
{
    open();
    fill(QStringLiteral("AAPL"), QStringLiteral("150"));
    QTest::mouseClick(button("add"), Qt::LeftButton);
    answerQuote("AAPL", 151);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("AAPL above 150 | armed")});
    EXPECT_EQ(notes(),
              QStringList{QStringLiteral("AAPL is already above 150; you will be told when it crosses again")});
    // The engine's first check sees the same 151, and that must not count as a crossing either.
    answerQuote("AAPL", 151);
    EXPECT_TRUE(h.fakes.notificationBackend.shown.isEmpty()) << "told of a price that was already there";

    // Below it, and the note goes; through it again, and the notification comes.
    h.fakes.clock.advance(30'000);
    // 149 is on the other side of 150. The condition no longer holds, so the note has to go.
    answerQuote("AAPL", 149);
    EXPECT_EQ(notes(), QStringList{QString()});
    h.fakes.clock.advance(30'000);
    // From 149 to 150.5 the price passes 150 upwards, which gives exactly one notification.
    answerQuote("AAPL", 150.5);
    ASSERT_EQ(h.fakes.notificationBackend.shown.size(), 1);
    EXPECT_EQ(h.fakes.notificationBackend.shown[0].body, u"Now 150.50 \u2014 alert triggered.");
}

// With the view open, the engine's checks must reach the rows: first a note, then a firing,
// without disturbing a user who is working with the keyboard.
TEST_F(AlertsViewTest, TheListFollowsTheEngineWhileShown)
{
    storeAlerts(
        Json::array({{{"id", "a1"}, {"symbol", "AAPL"}, {"direction", "above"}, {"price", 150}, {"createdAt", 1}},
                     {{"id", "a2"}, {"symbol", "MSFT"}, {"direction", "below"}, {"price", 400}, {"createdAt", 2}}}));
    open();
    // Focus is tracked per active window, so without this focusWidget() could return null.
    view->activateWindow();
    removeButtons()[1]->setFocus(Qt::TabFocusReason);
    // Kept as a pointer on purpose. Were the rows rebuilt instead of updated, the focus would end
    // up on another widget or on none.
    QWidget *focused = QApplication::focusWidget();
    h.engine.startAlertEngine();
    ASSERT_TRUE(
        test::waitUntil([&] { return !h.fakes.http.pendingMatching(QStringLiteral("symbols=AAPL,MSFT")).isEmpty(); }));
    // One request covers both symbols. AAPL at 149 has not reached 150, while MSFT at 390 is
    // already below 400 and gets the note.
    h.fakes.http.respond(
        h.fakes.http.pendingMatching(QStringLiteral("symbols=AAPL,MSFT")).first(), 200,
        R"({"quotes":[{"symbol":"AAPL","regularMarketPrice":149},{"symbol":"MSFT","regularMarketPrice":390}]})");
    test::drainEvents();
    EXPECT_EQ(
        notes(),
        (QStringList{QString(), QStringLiteral("MSFT is already below 400; you will be told when it crosses again")}));

    h.fakes.clock.advance(30'000);
    ASSERT_TRUE(
        test::waitUntil([&] { return !h.fakes.http.pendingMatching(QStringLiteral("symbols=AAPL,MSFT")).isEmpty(); }));
    // AAPL moves from 149 to 151 and fires. MSFT stays at 390, so the number of notifications is
    // one.
    h.fakes.http.respond(
        h.fakes.http.pendingMatching(QStringLiteral("symbols=AAPL,MSFT")).first(), 200,
        R"({"quotes":[{"symbol":"AAPL","regularMarketPrice":151},{"symbol":"MSFT","regularMarketPrice":390}]})");
    test::drainEvents();
    ASSERT_EQ(h.fakes.notificationBackend.shown.size(), 1);
    EXPECT_EQ(rows(),
              (QStringList{u"AAPL above 150 | last fired " + views::firedAtText(h.fakes.clock.nowMs()),
                           QStringLiteral("MSFT below 400 | armed")}));
    // Having fired, the alert is in the same position as one whose condition held from the start,
    // and carries the same note.
    EXPECT_EQ(notes()[0], u"AAPL is already above 150; you will be told when it crosses again");
    EXPECT_EQ(view->alerts()[0].lastFiredAt, h.fakes.clock.nowMs());
    // The rows were brought up to date in place: the keyboard focus stayed where it was.
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

// Removal has two steps: the row disappears at once, and the store follows when the undo time has
// passed. Neither step starts the engine or sends a request.
TEST_F(AlertsViewTest, RemoveShowsTheRestAndLeavesTheEngineAlone)
{
    storeAlerts(
        Json::array({{{"id", "a1"},
                      {"symbol", "AAPL"},
                      {"direction", "above"},
                      {"price", 150},
                      {"createdAt", 1},
                      {"lastFiredAt", 1'765'000'000'000}},
                     {{"id", "a2"}, {"symbol", "MSFT"}, {"direction", "below"}, {"price", 400.25}, {"createdAt", 2}}}));
    open();
    EXPECT_EQ(rows(),
              (QStringList{u"AAPL above 150 | last fired " + views::firedAtText(1'765'000'000'000),
                           QStringLiteral("MSFT below 400.25 | armed")}));
    ASSERT_EQ(removeButtons().size(), 2);
    // The name includes the alert, since buttons all called "Remove" could not be told apart by
    // ear.
    EXPECT_EQ(removeButtons()[0]->accessibleName(), u"Remove alert AAPL above 150");
    EXPECT_EQ(removeButtons()[1]->accessibleName(), u"Remove alert MSFT below 400.25");

    QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("MSFT below 400.25 | armed")});
    EXPECT_EQ(view->undoLine()->text(), u"AAPL above 150 removed \u2014 Undo");
    EXPECT_EQ(state::loadAlerts(h.fakes.store).size(), 2) << "stored once the undo time has passed";
    // The waiting removal is now final: it is stored, and the undo line empties because there is
    // nothing left to undo.
    h.fakes.clock.advance(kUndoMs);
    EXPECT_EQ(state::loadAlerts(h.fakes.store).size(), 1);
    EXPECT_TRUE(view->undoLine()->text().isEmpty());
    // Index 0 is now MSFT, as AAPL's row is gone.
    QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(emptyTextShown());
    h.fakes.clock.advance(kUndoMs);
    EXPECT_TRUE(state::loadAlerts(h.fakes.store).isEmpty());
    EXPECT_TRUE(h.fakes.http.requests.isEmpty());
    EXPECT_FALSE(h.engine.isRunning());
}

// refresh() must pick up changes made elsewhere, in the store as well as in the notification
// permission, without touching a half-filled form.
TEST_F(AlertsViewTest, RefreshReadsTheStoreAndPermissionAgain)
{
    // An empty optional means the backend has no answer, which the view reports as "default".
    h.fakes.notificationBackend.grantedAnswer = std::nullopt;
    open();
    EXPECT_TRUE(emptyTextShown());
    EXPECT_EQ(view->permissionState(), u"default");
    fill(QStringLiteral("MSFT"), QStringLiteral("1"));
    // Written after the view was opened, so it is refresh() that brings it to the screen.
    storeAlerts(Json::array({{{"id", "a1"},
                              {"symbol", "AAPL"},
                              {"direction", "above"},
                              {"price", 150},
                              {"createdAt", 1},
                              {"lastFiredAt", 1'765'000'000'000}}}));
    h.fakes.notificationBackend.grantedAnswer = true;
    view->refresh();
    test::drainEvents();
    EXPECT_EQ(rows(), QStringList{u"AAPL above 150 | last fired " + views::firedAtText(1'765'000'000'000)});
    EXPECT_EQ(view->permissionState(), u"granted");
    EXPECT_EQ(symbol()->text(), u"MSFT") << "the form keeps what is typed";
}

// The argument is in milliseconds: 1,765,000,000 seconds after the start of 1970 is 6 December
// 2025, 05:46:40 UTC. Another locale or time zone gives another text.
TEST_F(AlertsViewTest, FiringTimeInTheSystemLocaleWithSeconds)
{
    // The test runs with LC_ALL=en_US.UTF-8 and TZ=UTC.
    EXPECT_EQ(views::firedAtText(1'765'000'000'000), u"12/6/25 5:46:40 AM");
}

// The banner is there as long as the permission is not granted, which includes the time after a
// refusal or an undecided answer.
TEST_F(AlertsViewTest, BannerFollowsThePermission)
{
    const struct
    {
        // What the backend says before the user is asked. Both false and no answer appear as
        // "default", so a permission never asked for is not shown as denied.
        std::optional<bool> granted;
        const char *onShow;
        // Null where the permission is already there: the banner is hidden, so there is nothing to
        // press and the case ends early.
        const char *requestAnswer;
        const char *afterEnable;
    } cases[] = {
        {true, "granted", nullptr, nullptr},
        {false, "default", "granted", "granted"},
        {false, "default", "denied", "denied"},
        {std::nullopt, "default", "prompt", "prompt"},
        {std::nullopt, "default", "prompt-with-rationale", "prompt-with-rationale"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.onShow + std::string(" then ") + (c.requestAnswer ? c.requestAnswer : "-"));
        // A harness per case, apart from the fixture's, so the permission and the request counter
        // start fresh. The view is declared after it and therefore destroyed first.
        test::ViewHarness harness;
        harness.fakes.notificationBackend.grantedAnswer = c.granted;
        views::AlertsView alertsView(harness.context);
        alertsView.show();
        test::drainEvents();
        EXPECT_EQ(alertsView.permissionState(), QString::fromUtf8(c.onShow));
        auto *bannerBox = alertsView.findChild<QWidget *>(QStringLiteral("permissionBanner"));
        // An empty optional is not equal to true, so the banner is expected for no answer as well
        // as for false.
        EXPECT_EQ(bannerBox->isVisible(), c.granted != true);
        if (!c.requestAnswer)
            continue;
        harness.fakes.notificationBackend.requestAnswer = QString::fromUtf8(c.requestAnswer);
        QTest::mouseClick(alertsView.findChild<ui::Button *>(QStringLiteral("enableNotifications")), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return harness.fakes.notificationBackend.requests == 1; }));
        test::drainEvents();
        EXPECT_EQ(alertsView.permissionState(), QString::fromUtf8(c.afterEnable));
        EXPECT_EQ(bannerBox->isVisible(), QByteArray(c.afterEnable) != "granted");
    }
}

// Walks the Tab order from the banner down to the last row, then checks that removing and undoing
// by keyboard never leaves the focus nowhere.
TEST_F(AlertsViewTest, KeyboardReachesEverythingInReadingOrder)
{
    // Without the permission the banner is shown, which makes its button the first stop.
    h.fakes.notificationBackend.grantedAnswer = false;
    storeAlerts(
        Json::array({{{"id", "a1"}, {"symbol", "AAPL"}, {"direction", "above"}, {"price", 150}, {"createdAt", 1}},
                     {{"id", "a2"}, {"symbol", "MSFT"}, {"direction", "above"}, {"price", 1}, {"createdAt", 2}}}));
    open();
    view->activateWindow();
    button("enableNotifications")->setFocus(Qt::TabFocusReason);
    const QList<QWidget *> order{button("enableNotifications"),
                                 symbol(),
                                 direction(),
                                 price(),
                                 button("add"),
                                 removeButtons()[0],
                                 removeButtons()[1]};
    // Starts at 1 because the first stop already has the focus, so seven stops take six Tabs. Each
    // key goes to the widget focused at that moment, as it would for a user.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "stop " << i;
    }
    // Every input is named for assistive technology.
    for (QWidget *field :
         {static_cast<QWidget *>(symbol()), static_cast<QWidget *>(direction()), static_cast<QWidget *>(price())})
        EXPECT_FALSE(field->accessibleName().isEmpty());

    // Removing from the keyboard hands the focus to "Undo"; Undo hands it back to the row.
    removeButtons()[0]->setFocus(Qt::TabFocusReason);
    // Removing deletes or hides the very button that has the focus, so the view must hand the
    // focus on itself.
    QTest::keyClick(removeButtons()[0], Qt::Key_Space);
    test::drainEvents();
    ASSERT_EQ(removeButtons().size(), 1);
    ui::Button *undo = view->undoLine()->undoButton();
    EXPECT_EQ(QApplication::focusWidget(), undo);
    EXPECT_EQ(undo->accessibleName(), u"Undo removal of AAPL above 150");
    QTest::keyClick(undo, Qt::Key_Return);
    test::drainEvents();
    ASSERT_EQ(removeButtons().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), removeButtons()[0]);
}

// Undo must restore the alert exactly, and removing one alert must not alter the others. The
// stored text is compared as a whole, so a lost, changed or reordered member shows up.
TEST_F(AlertsViewTest, UndoPutsTheAlertBackWithEveryStoredMemberInItsPlace)
{
    // The middle alert carries a note and channels. Reading the alerts and writing them back with
    // just the members the rows show would lose these.
    const Json stored =
        Json::array({{{"id", "a1"}, {"symbol", "AAPL"}, {"direction", "above"}, {"price", 150}, {"createdAt", 1}},
                     {{"id", "a2"},
                      {"symbol", "MSFT"},
                      {"direction", "below"},
                      {"price", 400.25},
                      {"createdAt", 1'700'000'000'123},
                      {"lastFiredAt", 1'765'000'000'000},
                      {"note", "from the desk"},
                      {"channels", {"desktop", "mail"}}},
                     {{"id", "a3"}, {"symbol", "NVDA"}, {"direction", "above"}, {"price", 1}, {"createdAt", 3}}});
    storeAlerts(stored);
    const QString storedText = h.fakes.store.values.value(kAlerts);
    open();
    QTest::mouseClick(removeButtons()[1], Qt::LeftButton);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("AAPL above 150 | armed"), QStringLiteral("NVDA above 1 | armed")}));
    QTest::mouseClick(view->undoLine()->undoButton(), Qt::LeftButton);
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("AAPL above 150 | armed"),
                           u"MSFT below 400.25 | last fired " + views::firedAtText(1'765'000'000'000),
                           QStringLiteral("NVDA above 1 | armed")}));
    // Ten times the undo time: a removal still waiting after Undo would have been stored by now.
    h.fakes.clock.advance(10 * kUndoMs);
    EXPECT_EQ(h.fakes.store.values.value(kAlerts), storedText) << "nothing was ever written";

    // Removed for good, the others keep every member they had.
    h.fakes.clock.advance(1000);
    QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
    h.fakes.clock.advance(kUndoMs);
    EXPECT_EQ(state::loadAlerts(h.fakes.store).size(), 2);
    // The expected text is built from the original second and third entries, extra members
    // included.
    EXPECT_EQ(h.fakes.store.values.value(kAlerts), service::compactJsonText(Json::array({stored[1], stored[2]})));
}

// During the undo time the store still holds the removed alert, so the engine goes on checking it.
// Its updates must not bring the row back.
TEST_F(AlertsViewTest, AnEngineCheckDuringTheUndoTimeKeepsTheRemovedAlertOffTheScreen)
{
    storeAlerts(
        Json::array({{{"id", "a1"}, {"symbol", "AAPL"}, {"direction", "above"}, {"price", 150}, {"createdAt", 1}},
                     {{"id", "a2"}, {"symbol", "MSFT"}, {"direction", "below"}, {"price", 400}, {"createdAt", 2}}}));
    open();
    QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
    h.engine.startAlertEngine();
    // Both symbols in the request show that the removal has not been stored yet.
    ASSERT_TRUE(
        test::waitUntil([&] { return !h.fakes.http.pendingMatching(QStringLiteral("symbols=AAPL,MSFT")).isEmpty(); }));
    h.fakes.http.respond(
        h.fakes.http.pendingMatching(QStringLiteral("symbols=AAPL,MSFT")).first(), 200,
        R"({"quotes":[{"symbol":"AAPL","regularMarketPrice":149},{"symbol":"MSFT","regularMarketPrice":390}]})");
    test::drainEvents();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("MSFT below 400 | armed")});
    // Now the removal is stored. It has to work on what the store holds after the engine's check,
    // and take out AAPL alone.
    h.fakes.clock.advance(kUndoMs);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("MSFT below 400 | armed")});
    ASSERT_EQ(state::loadAlerts(h.fakes.store).size(), 1);
    EXPECT_EQ(state::loadAlerts(h.fakes.store)[0].id, u"a2");
}

// Covers two accidents: a double click that would hit the next row as well, and leaving the view
// before the undo time is over.
TEST_F(AlertsViewTest, ADoubleClickRemovesOneAlertAndLeavingStoresAWaitingRemoval)
{
    storeAlerts(
        Json::array({{{"id", "a1"}, {"symbol", "AAPL"}, {"direction", "above"}, {"price", 150}, {"createdAt", 1}},
                     {{"id", "a2"}, {"symbol", "MSFT"}, {"direction", "above"}, {"price", 1}, {"createdAt", 2}}}));
    open();
    // The second click lands on MSFT's button, which has moved up into AAPL's place.
    QTest::mouseDClick(removeButtons()[0], Qt::LeftButton);
    test::drainEvents();
    // The clock has not moved since the first press, so this one still counts as part of the same
    // gesture and MSFT has to stay.
    QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("MSFT above 1 | armed")});
    // Destroying the view stores the waiting removal at once. The clock is not stepped, so the
    // undo time cannot have done it.
    view.reset();
    const QList<state::PriceAlert> left = state::loadAlerts(h.fakes.store);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id, u"a2");
}

// A failed save has to be visible and lose nothing, and the same form must go through once the
// store accepts writes again.
TEST_F(AlertsViewTest, RefusingStoreKeepsTheFormAndSaysSo)
{
    open();
    h.fakes.store.refuses = true;
    fill(QStringLiteral("AAPL"), QStringLiteral("150"));
    QTest::mouseClick(button("add"), Qt::LeftButton);
    // The symbol check succeeds, so the failure that follows can come only from the store.
    answerQuote("AAPL", 140);
    auto *failure = view->findChild<QLabel *>(QStringLiteral("failure"));
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), u"The alert could not be saved.");
    EXPECT_EQ(symbol()->text(), u"AAPL");
    EXPECT_EQ(price()->text(), u"150");
    // The engine is started after a successful save; here there is no new alert for it to watch.
    EXPECT_FALSE(h.engine.isRunning());

    h.fakes.store.refuses = false;
    // Pressed again without retyping, which works because the fields were kept. The symbol is
    // checked anew, so this press needs its own answer.
    QTest::mouseClick(button("add"), Qt::LeftButton);
    answerQuote("AAPL", 140);
    EXPECT_FALSE(failure->isVisible());
    EXPECT_EQ(rows(), QStringList{QStringLiteral("AAPL above 150 | armed")});
}

} // namespace
