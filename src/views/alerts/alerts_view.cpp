// SPDX-License-Identifier: Apache-2.0
#include "views/alerts/alerts_view.h"

#include "alerts/alert_engine.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "ui/choice_box.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/plain_label.h"
#include "ui/table_view.h"
#include "ui/theme.h"
#include "views/alerts/alerts_csv.h"
#include "views/common/csv_transfer.h"
#include "views/common/fixed_form.h"
#include "views/common/instrument_check.h"
#include "views/common/undo_line.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veltroa::views {

namespace {

using namespace ui::fixed;

// Lets the user add alerts, lists the stored ones and shows the history of those that fired. The
// constructor builds the cards, then refresh() fills them from the store. add() validates the
// form, has the symbol checked and hands the fields to store(), while remove() takes a row off the
// screen and leaves the stored removal to the undo line. Both redraw through showAlerts(), which
// keeps m_alerts, m_rowWidgets and m_removeButtons in the same order. followEngine() rereads the
// store when the engine has recorded something and updates the rows in place if their ids still
// match.
constexpr int kBlockGap = 12;

// Every edit of the symbol is shown upper-cased at once, typed or pasted.
class UpperCase final : public QValidator
{
public:
    using QValidator::QValidator;
    // Accepts whatever is typed, an empty field included. With a validator set, QLineEdit sends
    // returnPressed only for acceptable input, and add() has to receive that Enter to say that a
    // symbol is required.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// What a row says the alert waits for: a price alert's direction as stored and its target.
QString rowCondition(const state::PriceAlert &alert)
{
    return state::isMoveAlert(alert) ? alerts::conditionText(alert)
                                     : alert.direction + u' ' + alerts::targetText(alert.price);
}

// Whatever is not "above" or "below" counts as a percent move, so a new price direction has to be
// named here as well as in the choice box.
bool isMoveChoice(const QString &value)
{
    return value != u"above" && value != u"below";
}

ui::ButtonLook quietButtonLook()
{
    ui::ButtonLook look;
    look.text = ui::fixedColor(zinc500);
    look.hoverText = ui::fixedColor(rose400);
    look.padding = {4, 2, 4, 2};
    look.font = ui::bodyFont(ui::metrics::extraSmallTextPx);
    return look;
}

// The format string of `format` with its time-zone names taken out.
QString withoutTimeZone(const QString &format)
{
    // Drops each unquoted t, which stands for the time zone in Qt's formats, and keeps quoted text
    // whole. "HH:mm:ss t" becomes "HH:mm:ss " in the loop, and simplified() then removes the blank
    // left at the end.
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            result += c;
    }
    return result.simplified();
}

// One stored alert: what it watches, whether the price is already past its target, when it last
// fired, and its remove button.
class AlertRow final : public QWidget
{
public:
    // The symbol, the condition and the button's name are set once here; showState() changes just
    // the note and the state text. A row can therefore be reused only for the alert it was made
    // for.
    AlertRow(const state::PriceAlert &alert, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        const QString condition = rowCondition(alert);
        setObjectName(u"alert:" + alert.id);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(12);

        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *what = new QHBoxLayout;
        const QFont font = ui::bodyFont(ui::metrics::smallTextPx);
        // The gap is as wide as a space in the row's font, so the two labels read as one phrase
        // although the symbol has its own weight and colour.
        what->setSpacing(QFontMetrics(font).horizontalAdvance(u' '));
        auto *symbol = new ui::ElidedLabel(alert.symbol, this);
        symbol->setObjectName(QStringLiteral("symbol"));
        ui::setTextStyle(symbol, ui::bodyFont(ui::metrics::smallTextPx, ui::Weight::Medium), ui::fixedColor(zinc100));
        auto *rest = ui::plainLabel(condition, font, ui::fixedColor(zinc400), this);
        rest->setObjectName(QStringLiteral("condition"));
        what->addWidget(symbol);
        what->addWidget(rest);
        what->addStretch(1);
        column->addLayout(what);
        m_note = ui::plainLabel(QString(), ui::bodyFont(11), ui::fixedColor(zinc400), this);
        m_note->setObjectName(QStringLiteral("note"));
        m_note->setWordWrap(true);
        column->addWidget(m_note);
        row->addLayout(column, 1);

        m_state = ui::plainLabel(QString(), ui::bodyFont(11), ui::fixedColor(zinc500), this);
        m_state->setObjectName(QStringLiteral("state"));
        row->addWidget(m_state);

        m_remove = new ui::Button(QStringLiteral("Remove"), quietButtonLook(), this);
        m_remove->setObjectName(QStringLiteral("remove"));
        // The visible text is the same in every row, so the symbol and the condition are added
        // here to let a screen reader tell the buttons apart.
        m_remove->setAccessibleName(u"Remove alert " + alert.symbol + u' ' + condition);
        row->addWidget(m_remove);
        showState(alert);
    }

    ui::Button *removeButton() const { return m_remove; }

    // What the engine found since the row was made: when the alert fired, where the price stands.
    void showState(const state::PriceAlert &alert)
    {
        // An alert without a firing time reads as armed.
        m_state->setText(alert.lastFiredAt ? u"last fired " + firedAtText(*alert.lastFiredAt)
                                           : QStringLiteral("armed"));
        const bool past = alerts::isPastTarget(alert);
        m_note->setText(past ? alreadyPastText(alert) : QString());
        // Hidden rather than left blank, so that the empty note takes up no line in the row.
        m_note->setVisible(past);
    }

private:
    QLabel *m_note;
    QLabel *m_state;
    ui::Button *m_remove;
};

} // namespace

QString alreadyPastText(const state::PriceAlert &alert)
{
    return alert.symbol + u" is already " + (alert.direction == u"above" ? u"above " : u"below ")
        + alerts::targetText(alert.price) + u"; you will be told when it crosses again";
}

QString firedAtText(qint64 msSinceEpoch)
{
    // The short date and the long time of the system locale, in local time. The long time format
    // can end in a time zone name, which withoutTimeZone() takes out.
    const QLocale locale = QLocale::system();
    const QString format =
        locale.dateFormat(QLocale::ShortFormat) + u' ' + withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    return locale.toString(QDateTime::fromMSecsSinceEpoch(msSinceEpoch), format);
}

AlertsView::AlertsView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("alertsView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(kBlockGap);
    // The build calls set the order of the cards on the screen and also create the widgets that
    // refresh() fills.
    column->addWidget(buildBanner());
    column->addWidget(buildForm());
    column->addWidget(buildList());
    column->addWidget(buildHistory());
    // Without file access there are no export controls. The export reads m_alerts when it runs, so
    // it holds what the list shows then, without an alert that is waiting out its undo time.
    if (m_context.files) {
        m_csv = new CsvActions(
            *m_context.files,
            {{QStringLiteral("Export alerts"), QStringLiteral("alerts.csv")}, [this] { return alertsCsv(m_alerts); }});
        column->addWidget(m_csv);
    }
    m_undo = new UndoLine(m_context.clock, this);
    column->addWidget(m_undo);
    column->addStretch(1);
    if (m_context.alerts)
        connect(m_context.alerts, &alerts::AlertEngine::alertsRecorded, this, &AlertsView::followEngine);
    // Has to come last: refresh() uses the undo line, the banner, the error line, the rows and the
    // history table, all of which are created above.
    refresh();
}

// Done in the destructor's body because the commit callback uses m_alerts and, if the store fails,
// rebuilds rows; the members and child widgets still exist at this point.
AlertsView::~AlertsView()
{
    // A removal still waiting for its undo time is stored as the view goes.
    m_undo->commitNow();
}

QWidget *AlertsView::buildBanner()
{
    m_banner = new FixedCard(ui::fixedColor(amber900), ui::fixedColor(amber950, 0.4), this);
    m_banner->setObjectName(QStringLiteral("permissionBanner"));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *text = ui::plainLabel(QStringLiteral("Notifications are off. Alerts can't fire without permission."),
                                ui::bodyFont(ui::metrics::smallTextPx), ui::fixedColor(amber200), m_banner);
    text->setWordWrap(true);
    row->addWidget(text, 1);

    ui::ButtonLook look;
    look.text = ui::fixedColor(amber200);
    look.border = ui::fixedColor(amber700);
    look.hoverBackground = ui::fixedColor(amber900);
    look.radius = ui::metrics::radiusSmall;
    look.padding = {8, 4, 8, 4};
    look.font = ui::bodyFont(ui::metrics::extraSmallTextPx);
    auto *enable = new ui::Button(QStringLiteral("Enable"), look, m_banner);
    enable->setObjectName(QStringLiteral("enableNotifications"));
    enable->setAccessibleName(QStringLiteral("Enable notifications"));
    connect(enable, &ui::Button::clicked, this, &AlertsView::enableNotifications);
    row->addWidget(enable, 0, Qt::AlignVCenter);
    return m_banner;
}

QWidget *AlertsView::buildForm()
{
    auto *card = new FixedCard(this);
    card->setObjectName(QStringLiteral("newAlertCard"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(cardTitle(QStringLiteral("New alert"), card));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const ui::FieldLook look = fixedFieldLook();
    // The fields have no visible captions; these name them for assistive technology.
    const auto caption = [card](const QString &text, QWidget *field) {
        auto *label = new QLabel(text, card);
        label->setBuddy(field);
        label->hide();
        field->setAccessibleName(text);
    };

    m_symbol = new QLineEdit(card);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    m_symbol->setPlaceholderText(QStringLiteral("Symbol"));
    m_symbol->setValidator(new UpperCase(m_symbol));
    m_symbol->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    m_symbol->setFixedWidth(128);
    ui::setFieldLook(m_symbol, look);
    caption(QStringLiteral("Symbol"), m_symbol);

    m_direction = new ui::ChoiceBox(card);
    m_direction->setObjectName(QStringLiteral("direction"));
    // The second argument is the value that add() stores as the alert's direction. isMoveChoice()
    // and the texts of the rows compare against these strings, so the visible wording can change
    // freely but the values cannot.
    m_direction->addItem(QStringLiteral("crosses above"), QStringLiteral("above"));
    m_direction->addItem(QStringLiteral("crosses below"), QStringLiteral("below"));
    m_direction->addItem(QStringLiteral("moves up more than"), QStringLiteral("up"));
    m_direction->addItem(QStringLiteral("moves down more than"), QStringLiteral("down"));
    m_direction->addItem(QStringLiteral("moves either way more than"), QStringLiteral("either"));
    ui::setFieldLook(m_direction, look);
    // Its name only: a screen reader reads the choice as the box's value.
    caption(QStringLiteral("Direction"), m_direction);

    m_price = new QLineEdit(card);
    m_price->setObjectName(QStringLiteral("price"));
    m_price->setPlaceholderText(QStringLiteral("Price"));
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_price->setFixedWidth(112);
    ui::setFieldLook(m_price, look);
    caption(QStringLiteral("Target price"), m_price);
    // Connected after the items are added, so filling the box does not run this. The first item is
    // "crosses above", which fits the Price texts set before.
    connect(m_direction, &QComboBox::currentIndexChanged, this, [this] {
        const bool move = isMoveChoice(m_direction->currentData().toString());
        m_price->setPlaceholderText(move ? QStringLiteral("Percent") : QStringLiteral("Price"));
        m_price->setAccessibleName(move ? QStringLiteral("Percent move") : QStringLiteral("Target price"));
    });

    m_add = new ui::Button(QStringLiteral("Add"), primaryButtonLook(), card);
    m_add->setObjectName(QStringLiteral("add"));
    m_add->setAccessibleName(QStringLiteral("Add alert"));

    for (QWidget *field : {static_cast<QWidget *>(m_symbol), static_cast<QWidget *>(m_direction),
                           static_cast<QWidget *>(m_price), static_cast<QWidget *>(m_add)})
        row->addWidget(field, 0, Qt::AlignVCenter);
    row->addStretch(1);
    layout->addLayout(row);

    // What is wrong, in the words and look of the other forms' error lines.
    m_failure = ui::plainLabel(QString(), ui::bodyFont(11), ui::fixedColor(rose400), card);
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->setWordWrap(true);
    m_failure->hide();
    layout->addWidget(m_failure);

    connect(m_add, &ui::Button::clicked, this, &AlertsView::add);
    // Enter in either field takes the same path as the button. It still arrives while the button
    // is disabled, which is why add() checks m_checking itself.
    connect(m_symbol, &QLineEdit::returnPressed, this, &AlertsView::add);
    connect(m_price, &QLineEdit::returnPressed, this, &AlertsView::add);
    return card;
}

QWidget *AlertsView::buildList()
{
    auto *card = new FixedCard(this);
    card->setObjectName(QStringLiteral("activeAlertsCard"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(padded(cardTitle(QStringLiteral("Active alerts")), {12, 8, 12, 8}, card));
    layout->addWidget(fixedRule(ui::fixedColor(zinc800), card));
    // Holds the alert rows and the rules between them. showAlerts() empties and refills this inner
    // layout, so the card's title and the rule below it stay untouched.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    layout->addLayout(m_rows);
    return card;
}

QWidget *AlertsView::buildHistory()
{
    auto *card = new FixedCard(this);
    card->setObjectName(QStringLiteral("alertHistoryCard"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *heading = new QWidget(card);
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(12, 8, 12, 8);
    headingRow->addWidget(cardTitle(QStringLiteral("Alert history"), heading), 1);
    m_clearHistory = new ui::Button(QStringLiteral("Clear history"), quietButtonLook(), heading);
    m_clearHistory->setObjectName(QStringLiteral("clearHistory"));
    m_clearHistory->setAccessibleName(QStringLiteral("Clear alert history"));
    connect(m_clearHistory, &ui::Button::clicked, this, &AlertsView::clearHistory);
    headingRow->addWidget(m_clearHistory, 0, Qt::AlignVCenter);
    layout->addWidget(heading);
    layout->addWidget(fixedRule(ui::fixedColor(zinc800), card));

    m_noHistory = ui::plainLabel(QStringLiteral("No alert has fired yet."), ui::bodyFont(ui::metrics::smallTextPx),
                                 ui::fixedColor(zinc500));
    m_noHistory->setObjectName(QStringLiteral("noHistory"));
    layout->addWidget(padded(m_noHistory, {16, 16, 16, 16}, card));
    m_history = new ui::TableView({{QStringLiteral("When")},
                                   {QStringLiteral("Alert")},
                                   {QStringLiteral("Price"), true},
                                   {QStringLiteral("Day's change"), true}},
                                  card);
    m_history->setObjectName(QStringLiteral("alertHistory"));
    m_history->setAccessibleName(QStringLiteral("Alert history"));
    m_history->setColumnStretch(1, 1);
    layout->addWidget(m_history);
    return card;
}

// Reads the whole history from the store again and replaces the table's rows. The cells follow the
// order of the columns given in buildHistory().
void AlertsView::showHistory()
{
    const QList<state::AlertHistoryEntry> entries = state::loadAlertHistory(m_context.store);
    QList<QList<ui::TableCell>> rows;
    rows.reserve(entries.size());
    for (const state::AlertHistoryEntry &entry : entries) {
        rows.append({{firedAtText(entry.at)},
                     {entry.alert},
                     {entry.price ? alerts::priceText(*entry.price) : ui::MissingValue},
                     {ui::formatSignedPercent(entry.changePercent)}});
    }
    m_history->tableModel()->setRows(rows);
    m_history->setVisible(!entries.isEmpty());
    // The label's parent is hidden, not just the label, so that the padding around the text goes
    // with it. The table and this text are never shown together.
    m_noHistory->parentWidget()->setVisible(entries.isEmpty());
    m_clearHistory->setEnabled(!entries.isEmpty());
}

void AlertsView::clearHistory()
{
    // If the store refuses, the function returns before showHistory(), so the table keeps the
    // entries it had and the error line says why.
    try {
        state::clearAlertHistory(m_context.store);
    } catch (const host::StoreError &) {
        return showStoreFailure(QStringLiteral("The history could not be cleared."));
    }
    showHistory();
}

// Brings the list, the history and the permission banner up to date with the store and the
// notification service. The undo line must already exist.
void AlertsView::refresh()
{
    // The list read again must not hold an alert that is waiting to go.
    m_undo->commitNow();
    showAlerts(state::loadAlerts(m_context.store));
    showHistory();
    // The banner first follows the permission known at once, then the answer given to the callback
    // below, which replaces it. An answer without a value does not equal true, so it counts as not
    // granted and the banner shows.
    setPermission(m_context.notifications.permission() == host::NotificationPermission::Granted
                      ? QStringLiteral("granted")
                      : QStringLiteral("default"));
    m_context.notifications.isPermissionGranted(this, [this](std::optional<bool> granted) {
        setPermission(granted == true ? QStringLiteral("granted") : QStringLiteral("default"));
    });
}

void AlertsView::setPermission(const QString &state)
{
    m_permission = state;
    // Any state other than "granted" shows the banner, whatever text the permission request
    // answers with.
    m_banner->setVisible(state != u"granted");
}

void AlertsView::enableNotifications()
{
    m_context.notifications.requestPermission(this, [this](const QString &answer) { setPermission(answer); });
}

// Checks the input from the cheapest test to the dearest: first the symbol, then the number, and
// the service last. The first problem found ends the attempt with one message and leaves the
// fields as typed.
void AlertsView::add()
{
    // One check at a time: the callback below compares the fields with what this attempt sent, and
    // a second Enter would otherwise add the alert twice.
    if (m_checking)
        return;
    const QString symbol = m_symbol->text().trimmed();
    if (symbol.isEmpty())
        return showError(QStringLiteral("Symbol is required"));
    const QString priceText = m_price->text();
    const QString direction = m_direction->currentData().toString();
    const bool move = isMoveChoice(direction);
    const QString what = move ? QStringLiteral("Percent") : QStringLiteral("Price");
    const std::optional<double> price = readDecimal(priceText);
    // Infinity and NaN are refused here because NaN would pass the test below: comparing it with
    // zero is false.
    if (!price || !std::isfinite(*price)) {
        // "1,500" would otherwise be refused as no number at all.
        if (priceText.contains(u','))
            return showError(u"Write the " + what.toLower() + u" without commas");
        return showError(what + u" must be a number");
    }
    if (*price <= 0)
        return showError(what + u" must be positive");

    state::PriceAlert fields;
    fields.symbol = symbol.toUpper();
    fields.direction = direction;
    // A move alert carries its number in percent and a price of 0, while a price alert carries it
    // in price. For 5 typed with "moves up more than", percent is 5 and price is 0.
    if (move) {
        fields.kind = QString::fromUtf16(state::kMoveKind);
        fields.percent = *price;
        fields.price = 0;
    } else {
        fields.price = *price;
    }
    m_failure->hide();
    // Set before the check starts and cleared first in its callback, so each outcome, errors
    // included, leaves the form ready for another try.
    m_checking = true;
    // Disabled while the symbol is checked; a keyboard user who pressed it gets the focus back.
    const bool addHadFocus = m_add->hasFocus();
    m_add->setEnabled(false);
    // Kept as typed, not trimmed, because the callback compares it with the raw text of the
    // fields.
    const QStringList sent{m_symbol->text(), priceText};
    checkInstrument(m_context.service, fields.symbol, this,
                    [this, fields, sent, addHadFocus](const InstrumentCheck &check) {
                        m_checking = false;
                        m_add->setEnabled(true);
                        if (addHadFocus)
                            m_add->setFocus(Qt::OtherFocusReason);
                        switch (check.outcome) {
                        case InstrumentCheck::Outcome::Unknown:
                            return showError(noInstrumentText(fields.symbol));
                        case InstrumentCheck::Outcome::Unanswered:
                            return showError(u"Could not check " + fields.symbol
                                             + u": the service did not answer. Nothing was added.");
                        case InstrumentCheck::Outcome::Known:
                            break;
                        }
                        // When saving failed the fields keep their text, so the user can press Add
                        // again.
                        if (!store(fields, check.quote))
                            return;
                        // What was typed while the symbol was being checked stays.
                        if (m_symbol->text() == sent[0])
                            m_symbol->clear();
                        if (m_price->text() == sent[1])
                            m_price->clear();
                    });
}

// Saves a checked alert and redraws the list. Returns false only when the alert itself could not
// be saved; the quote is optional and adds just the starting side.
bool AlertsView::store(const state::PriceAlert &fields, const std::optional<service::Quote> &quote)
{
    // The list that the add returns must not bring back an alert that is waiting to go.
    m_undo->commitNow();
    QList<state::PriceAlert> alerts;
    try {
        // The code below takes the last element to be the new alert, so it relies on addAlert()
        // putting it at the end of the list it returns.
        alerts = state::addAlert(m_context.store, m_context.clock, fields);
        // The price just read already tells on which side of its target the new alert starts.
        if (!state::isMoveAlert(fields) && quote && quote->regularMarketPrice.hasValue()) {
            const QString side = alerts::sideAt(alerts.last(), quote->regularMarketPrice.value());
            alerts = state::recordAlertCheck(m_context.store, m_context.clock, {{alerts.last().id, side}}, {});
        }
    } catch (const host::StoreError &) {
        // The list is still empty if addAlert() threw, as nothing was assigned. If recording the
        // side threw, the list already holds the saved alert, so the add counts as done and just
        // the starting side is missing.
        if (alerts.isEmpty()) {
            showStoreFailure(QStringLiteral("The alert could not be saved."));
            return false;
        }
    }
    showAlerts(alerts);
    if (m_context.alerts)
        m_context.alerts->startAlertEngine();
    return true;
}

void AlertsView::remove(const QString &id)
{
    // Nothing is stored before the undo time has passed: until then the alert is only off the
    // screen, and Undo puts it back where it was with every member it had.
    qsizetype position = 0;
    while (position < m_alerts.size() && m_alerts[position].id != id)
        ++position;
    // An id that is no longer in the list leaves position at the end, and there is nothing to
    // remove.
    if (position == m_alerts.size())
        return;
    const state::PriceAlert alert = m_alerts[position];
    // The first callback stores the removal, the second undoes it. Both capture the alert and its
    // position by value, because m_alerts is replaced as soon as the row is taken off the screen.
    const bool offered = m_undo->offer({alert.symbol + u' ' + rowCondition(alert),
                                        [this, alert, position](std::function<void()> settled) {
                                            // Cleared before the store is touched: followEngine()
                                            // hides the alert with this id, and an id left over
                                            // after a failed removal would keep a stored alert off
                                            // the screen.
                                            m_removing.reset();
                                            try {
                                                state::removeAlert(m_context.store, alert.id);
                                            } catch (const host::StoreError &) {
                                                // The row goes back first because showAlerts() hides
                                                // the error line; the other way round the message
                                                // would vanish at once.
                                                putBack(alert, position);
                                                showStoreFailure(QStringLiteral("The alert could not be removed."));
                                            }
                                            settled();
                                        },
                                        [this, alert, position] {
                                            m_removing.reset();
                                            // Read before the rows are rebuilt. If Undo was
                                            // pressed with the focus on it, the focus moves to the
                                            // Remove button of the restored row, found by id among
                                            // the new buttons.
                                            const bool focused = m_undo->undoButton()->hasFocus();
                                            putBack(alert, position);
                                            for (qsizetype at = 0;
                                                 focused && at < m_alerts.size() && at < m_removeButtons.size(); ++at) {
                                                if (m_alerts[at].id == alert.id)
                                                    m_removeButtons[at]->setFocus(Qt::OtherFocusReason);
                                            }
                                        }});
    if (!offered)
        return;
    // Set after offer(), since settling the previous removal clears m_removing. With A waiting and
    // B removed, A's callback resets it and then B's id goes in.
    m_removing = id;
    // By id: the removal stored as this one was offered may have put its own alert back.
    QList<state::PriceAlert> shown = m_alerts;
    shown.removeIf([&id](const state::PriceAlert &other) { return other.id == id; });
    showAlerts(shown);
}

void AlertsView::putBack(const state::PriceAlert &alert, qsizetype position)
{
    QList<state::PriceAlert> shown = m_alerts;
    // The list may have become shorter since the removal: an alert from position 3 goes to the
    // end, at 2, if two are left.
    shown.insert(std::min(position, shown.size()), alert);
    showAlerts(shown);
}

// Replaces all rows and the lists that run parallel to them. It also hides the error line, so a
// caller with something to report shows its message afterwards.
void AlertsView::showAlerts(const QList<state::PriceAlert> &alerts)
{
    m_alerts = alerts;
    m_failure->hide();
    m_removeButtons.clear();
    m_rowWidgets.clear();
    // A row's button may be what got us here, so the old rows go once its signal has returned.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // deleteLater() leaves the widget alive until the event loop runs again, so it is hidden
        // now to keep it from showing among the new rows. The layout item belongs to the caller
        // after takeAt() and is deleted by hand.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    // The rows' layout sits inside the card's layout, so its parent widget is the card, which
    // becomes the parent of the new rows.
    QWidget *list = m_rows->parentWidget();
    if (alerts.isEmpty()) {
        auto *empty = ui::plainLabel(QStringLiteral("No alerts yet."), ui::bodyFont(ui::metrics::smallTextPx),
                                     ui::fixedColor(zinc500));
        empty->setObjectName(QStringLiteral("noAlerts"));
        m_rows->addWidget(padded(empty, {16, 16, 16, 16}, list));
        return;
    }
    for (qsizetype i = 0; i < alerts.size(); ++i) {
        // A rule goes before each row but the first. Rules are left out of m_rowWidgets, so index
        // i there is the row of alert i.
        if (i > 0)
            m_rows->addWidget(fixedRule(ui::fixedColor(zinc800, 0.6), list));
        auto *row = new AlertRow(alerts[i], list);
        // The id is captured by value, so the button still names its own alert after m_alerts has
        // been replaced.
        connect(row->removeButton(), &ui::Button::clicked, this, [this, id = alerts[i].id] { remove(id); });
        m_removeButtons.append(row->removeButton());
        m_rowWidgets.append(row);
        m_rows->addWidget(row);
    }
}

// Runs when the engine has recorded something. The history is read again in full, and the alerts
// are compared with the rows on the screen.
void AlertsView::followEngine()
{
    showHistory();
    QList<state::PriceAlert> alerts = state::loadAlerts(m_context.store);
    // An alert waiting out its undo time is still stored, but already off the screen.
    if (m_removing)
        alerts.removeIf([this](const state::PriceAlert &alert) { return alert.id == *m_removing; });
    // The rows fit if the same ids stand in the same order. The sizes are compared first, which
    // keeps std::equal from reading past the end of m_alerts. Two empty lists match as well, and
    // the text for no alerts stays.
    const bool sameRows = alerts.size() == m_alerts.size() && m_rowWidgets.size() == alerts.size()
        && std::equal(alerts.cbegin(), alerts.cend(), m_alerts.cbegin(),
                      [](const state::PriceAlert &a, const state::PriceAlert &b) { return a.id == b.id; });
    if (!sameRows)
        return showAlerts(alerts);
    // Rows stay in place, so the keyboard focus and the pointer stay where they are.
    m_alerts = alerts;
    // Equal ids in equal order make index i the same alert in both lists, and m_rowWidgets holds
    // nothing but AlertRow objects, which the cast depends on.
    for (qsizetype i = 0; i < alerts.size(); ++i)
        static_cast<AlertRow *>(m_rowWidgets[i])->showState(alerts[i]);
}

void AlertsView::showError(const QString &text)
{
    m_failure->setText(text);
    m_failure->show();
}

// Failures of the store share the error line in the new-alert card, also for removals and the
// history, so a later message replaces an earlier one.
void AlertsView::showStoreFailure(const QString &text)
{
    showError(text);
}

} // namespace veltroa::views
