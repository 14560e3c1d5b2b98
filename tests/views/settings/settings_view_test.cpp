// SPDX-License-Identifier: Apache-2.0
#include "views/settings/settings_view.h"

#include "service/json_text.h"
#include "support/fake_status_icon.h"
#include "support/qt_wait.h"
#include "support/view_harness.h"
#include "ui/controls.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using service::Json;

namespace {

// Drives the settings view with key and mouse events over fake storage, clock and HTTP. It
// compares three things that may differ: what the widgets show, the view's working copy, and the
// JSON text stored under this key. A test usually seeds the store, calls open(), edits and then
// calls save(); an edit reaches the working copy at once but the store only on save. The helpers
// look widgets up by object name in the current view, so open() must come before them.
const QString kSettings = QStringLiteral("tarvane:settings");

class SettingsViewTest : public ::testing::Test
{
protected:
    // Stands for a visit to the page. The new view is built before the old one is destroyed, and
    // widget pointers taken from the earlier view are dangling afterwards.
    views::SettingsView &open()
    {
        view = std::make_unique<views::SettingsView>(h.context);
        view->resize(700, 500);
        view->show();
        test::drainEvents();
        return *view;
    }

    QLineEdit *apiBase() const { return view->findChild<QLineEdit *>(QStringLiteral("apiBase")); }
    views::IntervalField *interval() const
    {
        return view->findChild<views::IntervalField *>(QStringLiteral("refreshSeconds"));
    }
    QComboBox *homeCurrency() const { return view->findChild<QComboBox *>(QStringLiteral("homeCurrency")); }
    QComboBox *appearance() const { return view->findChild<QComboBox *>(QStringLiteral("appearance")); }
    QComboBox *gainLoss() const { return view->findChild<QComboBox *>(QStringLiteral("gainLossColours")); }
    // The editor inside the interval field, where keys land.
    QLineEdit *intervalEditor() const { return interval()->findChild<QLineEdit *>(); }
    // The click is delivered synchronously, so the handler has run on return. Anything it posts to
    // the event queue still needs drainEvents().
    void save() const { QTest::mouseClick(view->findChild<ui::Button *>(QStringLiteral("save")), Qt::LeftButton); }

    // Replaces the field's text by typing, as a user who selected it all would.
    void typeInterval(const QString &keys)
    {
        // With everything selected, the first key replaces the old text. The keys then arrive one
        // by one, so the field's rule also meets each half-typed text, such as "12." on the way to
        // "12.5".
        intervalEditor()->selectAll();
        // keyClicks() with an empty string sends nothing, so clearing the field needs a key of its
        // own.
        if (keys.isEmpty())
            QTest::keyClick(intervalEditor(), Qt::Key_Backspace);
        else
            QTest::keyClicks(intervalEditor(), keys);
    }

    void replaceApiBase(const QString &text)
    {
        apiBase()->selectAll();
        // Clearing first makes an empty text work too: the field then ends up empty instead of
        // keeping its old words.
        QTest::keyClick(apiBase(), Qt::Key_Backspace);
        QTest::keyClicks(apiBase(), text);
    }

    // Gives nullopt when the key was never written. Calling value() on that throws, which fails
    // the test.
    std::optional<Json> stored() const
    {
        if (!h.fakes.store.values.contains(kSettings))
            return std::nullopt;
        return service::parseJson(h.fakes.store.values.value(kSettings).toUtf8());
    }

    // Declared before view, so that it is destroyed after it: the view is built on the harness's
    // context.
    test::ViewHarness h;
    std::unique_ptr<views::SettingsView> view;
};

TEST_F(SettingsViewTest, ShowsTheStoredSettingsOrTheDefaults)
{
    open();
    EXPECT_EQ(apiBase()->text(), u"https://veltroa.app");
    EXPECT_EQ(interval()->text(), u"30");
    const QList<QLabel *> help = view->findChildren<QLabel *>();
    // The label's text may contain word joiners (U+2060), invisible characters that forbid a line
    // break. They are removed from a copy so that the plain sentence can be compared.
    EXPECT_TRUE(std::any_of(help.begin(), help.end(), [](QLabel *label) {
        return QString(label->text()).remove(QChar(0x2060))
            == u"The desktop app calls this origin for quotes, charts, and search. Defaults to https://veltroa.app.";
    }));

    // The slash at the end and the fraction must both come through to the fields unchanged.
    h.fakes.store.values.insert(kSettings,
                                QStringLiteral(R"({"apiBase":"http://localhost:3000/","refreshSeconds":12.5})"));
    view->refresh();
    EXPECT_EQ(apiBase()->text(), u"http://localhost:3000/");
    EXPECT_EQ(interval()->text(), u"12.5");
}

TEST_F(SettingsViewTest, RefreshFieldRule)
{
    open();
    // The rows run in order on one field, and "abc" depends on the row before it: its letters are
    // dropped, so the 7 left by "-7" stays. For "-7" itself, the minus turns the field into a
    // selected 30, which the 7 then replaces.
    const struct
    {
        QString keys;
        QString shown;
        Json workingCopy;
    } cases[] = {
        {QString(), QStringLiteral("30"), 30},
        {QStringLiteral("0"), QStringLiteral("30"), 30},
        {QStringLiteral("45"), QStringLiteral("45"), 45},
        {QStringLiteral("5"), QStringLiteral("5"), 5},
        {QStringLiteral("12.5"), QStringLiteral("12.5"), 12.5},
        // Not a number yet: 30 at once, selected, so that the next key replaces it.
        {QStringLiteral("-"), QStringLiteral("30"), 30},
        {QStringLiteral("-7"), QStringLiteral("7"), 7},
        // Letters are not taken at all.
        {QStringLiteral("abc"), QStringLiteral("7"), 7},
        {QStringLiteral("0.0"), QStringLiteral("30"), 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        typeInterval(c.keys);
        EXPECT_EQ(interval()->text(), c.shown);
        EXPECT_EQ(view->workingCopy().refreshSeconds, c.workingCopy);
    }
    // A negative number or a fraction pasted whole is taken as it is.
    intervalEditor()->selectAll();
    // insert() replaces the selection in a single change, so the field never holds a lone minus.
    // Typed key by key, the same text would end as 20.
    intervalEditor()->insert(QStringLiteral("-20"));
    EXPECT_EQ(view->workingCopy().refreshSeconds, -20);
    EXPECT_FALSE(h.fakes.store.values.contains(kSettings)) << "an edit was stored before Save";
}

TEST_F(SettingsViewTest, SteppingMovesByOneAndNeverBelow15)
{
    open();
    // Steps land on whole numbers: 20.5 goes up to 21 and down to 20, not to 21.5 and 19.5. A
    // typed value under 15 is left alone by Down, while Up lifts 5 straight to 15.
    const struct
    {
        const char *from;
        Qt::Key key;
        const char *to;
    } cases[] = {
        {"20", Qt::Key_Up, "21"}, {"20", Qt::Key_Down, "19"}, {"16", Qt::Key_Down, "15"}, {"15", Qt::Key_Down, "15"},
        {"5", Qt::Key_Up, "15"},  {"5", Qt::Key_Down, "5"},   {"20.5", Qt::Key_Up, "21"}, {"20.5", Qt::Key_Down, "20"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.key == Qt::Key_Up ? " up" : " down"));
        // Typing accepts values under 15, which is how the rows starting from 5 get their value
        // in. The floor belongs to stepping alone.
        typeInterval(QString::fromUtf8(c.from));
        QTest::keyClick(intervalEditor(), c.key);
        EXPECT_EQ(interval()->text(), QString::fromUtf8(c.to));
        EXPECT_EQ(view->workingCopy().refreshSeconds, std::stod(c.to));
    }
}

TEST_F(SettingsViewTest, SaveStoresTheMergedRecordAndRestartsTheEngine)
{
    // "theme" has no control in the view. It is here to show that a save carries over members it
    // does not edit.
    h.fakes.store.values.insert(
        kSettings, QStringLiteral(R"({"apiBase":"http://localhost:3000","refreshSeconds":60,"theme":"dark"})"));
    // Gives the engine a symbol to check. The target of a billion is one that a quote will not
    // reach during the test.
    state::PriceAlert alert;
    alert.symbol = QStringLiteral("AAPL");
    alert.direction = QStringLiteral("above");
    alert.price = 1e9;
    state::addAlert(h.fakes.store, h.fakes.clock, alert);
    open();
    typeInterval(QStringLiteral("5"));
    replaceApiBase(QStringLiteral("http://localhost:3000/"));
    save();

    EXPECT_EQ(stored(), Json::parse(R"({"apiBase":"http://localhost:3000/","refreshSeconds":5,"theme":"dark"})"));
    // The record keeps the slash as typed; it is dropped only when the base is read for use.
    EXPECT_EQ(state::serviceBaseUrl(h.fakes.store), u"http://localhost:3000");
    // Members without a control of their own are kept in further, and the save merges them back
    // in.
    EXPECT_EQ(view->workingCopy().further, Json::parse(R"({"theme":"dark"})"));
    EXPECT_TRUE(view->isSavedNoticeShown());

    // The engine checks at once and then every 15 s, the least it waits.
    const auto checks = [&] { return h.fakes.http.pendingMatching(QStringLiteral("/api/quote/batch")).size(); };
    // Must hold before going on, because first() below needs a pending request to answer.
    ASSERT_TRUE(test::waitUntil([&] { return checks() == 1; }));
    // The first check is answered before the clock moves. Left pending, it would still count as
    // one, and the last wait would pass without a second check.
    h.fakes.http.respond(h.fakes.http.pendingMatching(QStringLiteral("/api/quote/batch")).first(), 200,
                         R"({"quotes":[]})");
    test::drainEvents();
    h.fakes.clock.advance(15'000);
    EXPECT_TRUE(test::waitUntil([&] { return checks() == 1; }));
}

TEST_F(SettingsViewTest, PrivacyModeIsOffUntilChosenAndStoredAfterTheOtherMembers)
{
    // The record has no privacyMode, so the first save below also shows that an untouched choice
    // adds no member.
    h.fakes.store.values.insert(kSettings,
                                QStringLiteral(R"({"apiBase":"http://localhost:3000","refreshSeconds":60})"));
    open();
    auto *privacy = view->findChild<QComboBox *>(QStringLiteral("privacyMode"));
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->currentText(), u"Shown");
    save();
    EXPECT_EQ(stored(), Json::parse(R"({"apiBase":"http://localhost:3000","refreshSeconds":60})"));
    privacy->setFocus();
    // Moves the choice to the entry after "Shown", which the working copy must report as privacy
    // mode on.
    QTest::keyClick(privacy, Qt::Key_Down);
    EXPECT_TRUE(view->workingCopy().privacyMode());
    save();
    EXPECT_EQ(stored(), Json::parse(R"({"apiBase":"http://localhost:3000","refreshSeconds":60,"privacyMode":true})"));
    // Anything but true is off.
    h.fakes.store.values.insert(kSettings, QStringLiteral(R"({"privacyMode":"yes"})"));
    view->refresh();
    EXPECT_EQ(privacy->currentText(), u"Shown");
}

TEST_F(SettingsViewTest, HomeCurrencyIsChosenFromTheKnownCodesAndStoredOnlyOnceChosen)
{
    // A record from before the setting existed means USD, and saving it does not add the member.
    h.fakes.store.values.insert(kSettings,
                                QStringLiteral(R"({"apiBase":"http://localhost:3000","refreshSeconds":60})"));
    open();
    EXPECT_EQ(homeCurrency()->currentData().toString(), u"USD");
    EXPECT_EQ(homeCurrency()->currentText(), u"USD \u2014 US Dollar");
    EXPECT_EQ(homeCurrency()->accessibleName(), u"Home currency");
    // The codes are read from the item data, because the visible text also carries the currency's
    // name.
    QStringList codes;
    for (int i = 0; i < homeCurrency()->count(); ++i)
        codes << homeCurrency()->itemData(i).toString();
    for (const char *code : {"EUR", "GBP", "JPY", "CHF", "CAD", "AUD"})
        EXPECT_TRUE(codes.contains(QString::fromLatin1(code))) << code;
    EXPECT_FALSE(codes.contains(QStringLiteral("GBp"))) << "a minor unit is no home currency";
    EXPECT_FALSE(codes.contains(QStringLiteral("XAU")));
    // The entries come in order of code, not of currency name.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    save();
    EXPECT_EQ(stored(), Json::parse(R"({"apiBase":"http://localhost:3000","refreshSeconds":60})"));

    // Chosen by keyboard: kept in the working copy until Save.
    homeCurrency()->setFocus();
    // The box searches its entries by the letters typed in quick succession, so the three keys
    // together pick the entry whose text starts with "EUR".
    QTest::keyClicks(homeCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(homeCurrency()->currentData().toString(), u"EUR");
    EXPECT_EQ(view->workingCopy().homeCurrencyCode(), u"EUR");
    // The first value() unwraps the optional and the second looks up the member, with null as the
    // fallback. Null here means that the choice has not been stored yet.
    EXPECT_EQ(stored().value().value("homeCurrency", Json()), Json());
    save();
    EXPECT_EQ(stored(), Json::parse(R"({"apiBase":"http://localhost:3000","refreshSeconds":60,"homeCurrency":"EUR"})"));

    // A stored code shows as chosen, whatever its case.
    h.fakes.store.values.insert(kSettings, QStringLiteral(R"({"homeCurrency":"jpy"})"));
    view->refresh();
    EXPECT_EQ(homeCurrency()->currentData().toString(), u"JPY");
}

TEST_F(SettingsViewTest, KeepCheckingAlertsIsOffByDefaultAndOffWithoutAStatusArea)
{
    // A null help means that the row does not check the help text. The row without an icon also
    // sets available to false, so that one column tells whether the box is enabled.
    const struct
    {
        const char *what;
        const char *stored;
        // Whether the view has a status icon at all, and whether the desktop shows it.
        bool hasIcon;
        bool available;
        bool shownChecked;
        const char16_t *help;
    } cases[] = {
        {"off when never chosen", R"({"refreshSeconds":30})", true, true, false,
         u"Closing the window leaves Veltroa running with an icon in the status area, whose menu opens the window "
         u"or quits."},
        {"on as stored", R"({"keepCheckingAlerts":true})", true, true, true, nullptr},
        {"not true is off", R"({"keepCheckingAlerts":"yes"})", true, true, false, nullptr},
        {"no status area: off and says so", R"({"keepCheckingAlerts":true})", true, false, false,
         u"This desktop has no status area for the icon, so closing the window always quits."},
        {"no icon at all", R"({"keepCheckingAlerts":true})", false, false, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeStatusIcon icon;
        // The icon and the store are set up before open(), since the view is built from both.
        icon.available = c.available;
        h.context.statusIcon = c.hasIcon ? &icon : nullptr;
        h.fakes.store.values.insert(kSettings, QString::fromUtf8(c.stored));
        open();
        auto *box = view->findChild<QCheckBox *>(QStringLiteral("keepCheckingAlerts"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), u"Keep checking alerts when the window is closed");
        EXPECT_EQ(box->isChecked(), c.shownChecked);
        EXPECT_EQ(box->isEnabled(), c.available);
        if (c.help) {
            EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("keepCheckingAlertsHelp"))->text(),
                      QString::fromUtf16(c.help));
            EXPECT_EQ(box->accessibleDescription(), QString::fromUtf16(c.help));
        }
        // Saving without a status area leaves the stored choice as it was, for a desktop that has one.
        save();
        // Compares the raw member before and after, null standing for a missing one. The first row
        // must not gain a false, "yes" must stay "yes", and the fourth row keeps true although its
        // box is shown unchecked.
        EXPECT_EQ(stored().value().value("keepCheckingAlerts", Json()),
                  Json::parse(c.stored).value("keepCheckingAlerts", Json()));
        // The icon dies at the end of each round, so the view that was given its address has to go
        // first.
        view.reset();
    }

    // Chosen and saved, as the other settings are.
    test::FakeStatusIcon icon;
    h.context.statusIcon = &icon;
    h.fakes.store.values.insert(kSettings, QStringLiteral(R"({"refreshSeconds":30})"));
    open();
    auto *box = view->findChild<QCheckBox *>(QStringLiteral("keepCheckingAlerts"));
    box->setFocus();
    // Space toggles the focused box, here from off to on.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(stored().value().value("keepCheckingAlerts", Json()), Json()) << "stored before Save";
    save();
    EXPECT_EQ(stored().value().value("keepCheckingAlerts", Json()), Json(true));
    // Reads the choice back through the settings loader, not only as raw JSON.
    EXPECT_TRUE(state::loadSettings(h.fakes.store).keepsCheckingAlerts());
    // The icon is a local and is destroyed before the fixture is. The view is dropped and the
    // pointer cleared so that neither outlives it.
    view.reset();
    h.context.statusIcon = nullptr;
}

TEST_F(SettingsViewTest, ThemeChoicesShowTheStoredOnesAndApplyWhenSaved)
{
    h.fakes.store.values[kSettings] = QStringLiteral(R"({"appearance":"light","gainLossColours":"blue-orange"})");
    open();
    EXPECT_EQ(appearance()->currentText(), u"Light");
    EXPECT_EQ(gainLoss()->currentText(), u"Blue\u2013Orange");
    EXPECT_EQ(appearance()->accessibleName(), u"Appearance");
    EXPECT_EQ(gainLoss()->accessibleName(), u"Gain/loss colours");
    // Both boxes go into one list, which fixes the wording and the order of the choices. The Down
    // key further on relies on Light coming right after Dark.
    QStringList items;
    for (QComboBox *box : {appearance(), gainLoss()})
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
    EXPECT_EQ(items,
              (QStringList{u"System"_qs, u"Dark"_qs, u"Light"_qs, u"Green\u2013Red"_qs, u"Blue\u2013Orange"_qs}));

    // Taken after open(), so the comparison below covers only the choices made by keyboard.
    const ui::ThemeState before = ui::currentTheme();
    appearance()->setFocus();
    QTest::keyClicks(appearance(), QStringLiteral("Dark"));
    gainLoss()->setFocus();
    // Blue–Orange is already the stored choice, so this keeps it; the appearance is what changes.
    QTest::keyClicks(gainLoss(), QStringLiteral("Blue"));
    EXPECT_EQ(ui::currentTheme(), before) << "a choice waits for Save";
    save();
    EXPECT_EQ(ui::currentTheme(), (ui::ThemeState{ui::ThemeKind::Dark, ui::GainLossColours::BlueOrange}));
    EXPECT_EQ(stored().value()["appearance"], "dark");
    EXPECT_EQ(stored().value()["gainLossColours"], "blue-orange");

    appearance()->setFocus();
    QTest::keyClick(appearance(), Qt::Key_Down);
    save();
    EXPECT_EQ(ui::currentTheme().kind, ui::ThemeKind::Light);
    // The theme is global state outside the fixture. Without this, later tests in the same process
    // would start with Light and Blue–Orange.
    ui::setThemeChoice(ui::Appearance::System, ui::GainLossColours::GreenRed);
}

TEST_F(SettingsViewTest, ChartAveragesAndTimesShowAsStoredAndAreSavedWithTheRest)
{
    h.fakes.store.values.insert(kSettings, QStringLiteral(R"({"chartAverages":[50],"chartTimes":"exchange"})"));
    open();
    // The buttons are named after their window, for example "chartAverage:50".
    const auto toggle = [&](int window) {
        return view->findChild<ui::Button *>(u"chartAverage:" + QString::number(window));
    };
    auto *times = view->findChild<QComboBox *>(QStringLiteral("chartTimes"));
    EXPECT_FALSE(toggle(20)->isChecked());
    EXPECT_TRUE(toggle(50)->isChecked());
    EXPECT_EQ(times->currentText(), u"Exchange");
    EXPECT_EQ(times->accessibleName(), u"Chart times");

    // Each click flips one window: [50] becomes 50 and 200, then the second click leaves 200
    // alone. The saved array must hold just that.
    QTest::mouseClick(toggle(200), Qt::LeftButton);
    QTest::mouseClick(toggle(50), Qt::LeftButton);
    times->setFocus();
    QTest::keyClicks(times, QStringLiteral("UTC"));
    EXPECT_EQ(stored().value()["chartTimes"], "exchange") << "kept in the working copy until Save";
    save();
    EXPECT_EQ(stored().value()["chartAverages"], Json::array({200}));
    EXPECT_EQ(stored().value()["chartTimes"], "utc");
}

TEST_F(SettingsViewTest, SavedNoticeEndsWithTheEarliestPressStillOutstanding)
{
    open();
    // The queue is drained so that whatever the click posted has run before the clock moves on.
    const auto press = [&] {
        save();
        test::drainEvents();
    };
    press();
    h.fakes.clock.advance(1000);
    press();
    // The clock now stands at 1499 ms. The second press, at 1000 ms, has not extended the notice:
    // each press starts its own 1500 ms timer, and whichever ends first hides it.
    h.fakes.clock.advance(499);
    EXPECT_TRUE(view->isSavedNoticeShown());
    h.fakes.clock.advance(1); // 1500 ms after the first press
    EXPECT_FALSE(view->isSavedNoticeShown());
    h.fakes.clock.advance(500);
    press(); // 2000 ms: on again, until the second press's timer ends at 2500 ms
    h.fakes.clock.advance(499);
    EXPECT_TRUE(view->isSavedNoticeShown());
    h.fakes.clock.advance(1);
    EXPECT_FALSE(view->isSavedNoticeShown());
    // Moves to 4500 ms, past the end of the third press's timer at 3500 ms, which finds the notice
    // already hidden.
    h.fakes.clock.advance(2000);
    EXPECT_FALSE(view->isSavedNoticeShown());
}

TEST_F(SettingsViewTest, ARefusingStoreChangesNothingAndSaysSo)
{
    h.fakes.store.values.insert(kSettings, QStringLiteral(R"({"refreshSeconds":60})"));
    open();
    auto *failure = view->findChild<QLabel *>(QStringLiteral("failure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(failure->isVisible());
    typeInterval(QStringLiteral("45"));
    // Switched on just around the save, so that the later steps meet a store that accepts writes
    // again.
    h.fakes.store.refuses = true;
    save();
    test::drainEvents();
    h.fakes.store.refuses = false;
    // Compares the text itself instead of parsed JSON, so even a rewrite with the same meaning
    // would show.
    EXPECT_EQ(h.fakes.store.values.value(kSettings), QStringLiteral(R"({"refreshSeconds":60})"));
    // The edit survives the refusal, so the user can save again without retyping it.
    EXPECT_EQ(view->workingCopy().refreshSeconds, 45);
    EXPECT_EQ(interval()->text(), u"45");
    EXPECT_FALSE(view->isSavedNoticeShown());
    // A save that is kept starts the engine; a refused one must leave it stopped.
    EXPECT_FALSE(h.engine.isRunning());
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), u"The settings could not be saved.");
    // Plain text keeps the message from being read as markup.
    EXPECT_EQ(failure->textFormat(), Qt::PlainText);

    // The next save that is kept takes the words away; so does a fresh visit.
    save();
    test::drainEvents();
    EXPECT_FALSE(failure->isVisible());
    EXPECT_TRUE(view->isSavedNoticeShown());
    EXPECT_EQ(stored().value()["refreshSeconds"], 45);

    h.fakes.store.refuses = true;
    save();
    h.fakes.store.refuses = false;
    EXPECT_TRUE(failure->isVisible());
    view->refresh();
    EXPECT_FALSE(failure->isVisible());
}

TEST_F(SettingsViewTest, UnsavedEditsGoWithTheView)
{
    open();
    typeInterval(QStringLiteral("90"));
    replaceApiBase(QStringLiteral("https://example.com"));
    // Nothing was saved, so the new view falls back to the defaults and not to the edits of the
    // old one.
    open(); // a fresh visit
    EXPECT_EQ(interval()->text(), u"30");
    EXPECT_EQ(apiBase()->text(), u"https://veltroa.app");
    typeInterval(QStringLiteral("90"));
    view->refresh(); // F5 is a fresh visit too
    EXPECT_EQ(interval()->text(), u"30");
    EXPECT_EQ(view->workingCopy().refreshSeconds, 30);
}

TEST_F(SettingsViewTest, HintWhenTheOriginCannotBeReachedButSavingStillWorks)
{
    open();
    const struct
    {
        const char *origin;
        bool hint;
    } cases[] = {
        {"https://veltroa.app", false},
        {"https://veltroa.app/", false},
        {"http://localhost:3000", false},
        {"http://localhost:3000/", false},
        {"http://localhost:3001", true},
        {"http://127.0.0.1:3000", true},
        {"https://localhost:3000", true},
        {"http://veltroa.app", true},
        {"https://example.com", true},
        {"", true},
        {"veltroa.app", true},
        {"ftp://veltroa.app", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.origin);
        replaceApiBase(QString::fromUtf8(c.origin));
        EXPECT_EQ(view->isOriginHintShown(), c.hint);
        // The hint must reach screen readers too. Only the start is compared, so the description
        // may go on after it.
        EXPECT_EQ(apiBase()->accessibleDescription().startsWith(u"Unreachable: the app may only call "
                                                                u"https://veltroa.app and http://localhost:3000."),
                  c.hint);
        // Typed exactly, untrimmed, unvalidated.
        EXPECT_EQ(view->workingCopy().apiBaseText(), QString::fromUtf8(c.origin));
    }
    replaceApiBase(QStringLiteral("https://example.com"));
    // The hint only informs: the unreachable origin is stored as typed and the hint stays up.
    save();
    EXPECT_EQ(stored().value()["apiBase"], "https://example.com");
    EXPECT_TRUE(view->isOriginHintShown());
}

TEST_F(SettingsViewTest, CaptionsNameTheirFieldsAndPressingThemFocusesIt)
{
    open();
    // A widget can hold the keyboard focus only in the active window, which the hasFocus() checks
    // below depend on.
    view->activateWindow();
    for (const char *name : {"API base", "Refresh interval (seconds)", "Home currency", "Appearance",
                             "Gain/loss colours", "Portfolio amounts", "Chart averages", "Chart times"}) {
        SCOPED_TRACE(name);
        QLabel *caption = nullptr;
        for (QLabel *label : view->findChildren<QLabel *>()) {
            if (label->text() == QString::fromUtf8(name))
                caption = label;
        }
        ASSERT_NE(caption, nullptr);
        // The buddy is the field a caption belongs to; it is checked before the click because the
        // focus check dereferences it.
        ASSERT_NE(caption->buddy(), nullptr);
        QTest::mouseClick(caption, Qt::LeftButton);
        EXPECT_TRUE(caption->buddy()->hasFocus());
    }
    // Reading order by keyboard: origin, interval, home currency, the theme, portfolio amounts, the
    // chart's averages and times, Save; Enter in a field saves.
    apiBase()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(apiBase(), Qt::Key_Tab);
    EXPECT_TRUE(interval()->hasFocus());
    // Sent to whichever widget has the focus, so each Tab starts where the last one ended. A wrong
    // stop therefore shows at the first name that differs.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), homeCurrency());
    for (const char *next : {"appearance", "gainLossColours", "privacyMode", "chartAverage:20", "chartAverage:50",
                             "chartAverage:200", "chartTimes", "save"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
    QTest::keyClick(intervalEditor(), Qt::Key_Return);
    EXPECT_TRUE(view->isSavedNoticeShown());
}

} // namespace
