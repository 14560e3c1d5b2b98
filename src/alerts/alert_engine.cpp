// SPDX-License-Identifier: Apache-2.0
#include "alerts/alert_engine.h"

#include "host/clock.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "ui/format.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace veltroa::alerts {

namespace {

// Turns quotes into desktop notifications for the stored alerts. The free functions judge a single
// alert and word its texts; the engine brings alerts and quotes together. runAlertCheck asks for
// quotes, and their arrival, asked for or not, leads through quotesArrived to beginCheck, which
// waits for the permission answer before fire and endCheck run. m_checking is set across that wait
// and turns other checks away. fire compares each price with m_held, the result of the previous
// one, and stores its findings before it shows them.
constexpr double kMinimumPeriodSeconds = 15;
constexpr double kDefaultPeriodSeconds = 30;
// The longest interval a timer holds.
constexpr double kMaximumPeriodMs = std::numeric_limits<int>::max();

bool isAbove(const state::PriceAlert &alert)
{
    return alert.direction == u"above";
}

// Keeps the order of the alerts and names a symbol once, however many alerts share it. The
// comparison is case-sensitive.
QStringList symbolsOf(const QList<state::PriceAlert> &alerts)
{
    QStringList symbols;
    for (const state::PriceAlert &alert : alerts) {
        if (!symbols.contains(alert.symbol))
            symbols.append(alert.symbol);
    }
    return symbols;
}

} // namespace

bool conditionHolds(const state::PriceAlert &alert, double price)
{
    return isAbove(alert) ? price >= alert.price : price <= alert.price;
}

QString sideAt(const state::PriceAlert &alert, double price)
{
    // The two agree exactly when the price is on the upper side. For "below 100", a price of 90
    // gives false and true, so "below"; 110 gives false and false, so "above". A price equal to
    // the target counts as the alert's own side.
    const bool above = isAbove(alert) == conditionHolds(alert, price);
    return above ? QStringLiteral("above") : QStringLiteral("below");
}

bool isPastTarget(const state::PriceAlert &alert)
{
    return alert.side && *alert.side == (isAbove(alert) ? u"above" : u"below");
}

bool moveHolds(const state::PriceAlert &alert, double changePercent)
{
    if (!alert.percent || !std::isfinite(*alert.percent) || *alert.percent <= 0 || !std::isfinite(changePercent))
        return false;
    // The comparisons are strict: with 5 percent, a change of exactly 5 does not count and 5.01
    // does.
    const double threshold = *alert.percent;
    if (alert.direction == u"up")
        return changePercent > threshold;
    if (alert.direction == u"down")
        return changePercent < -threshold;
    return std::fabs(changePercent) > threshold;
}

QString tradingDay(const service::Quote &quote, qint64 nowMs, const QTimeZone &local)
{
    qint64 ms = nowMs;
    if (quote.regularMarketTime.hasValue()) {
        const double seconds = quote.regularMarketTime.value();
        // A time outside any plausible date is no time.
        if (std::isfinite(seconds) && std::fabs(seconds) < 1e13)
            ms = qint64(seconds * 1000);
    }
    QTimeZone zone = local;
    if (quote.exchangeTimezoneName) {
        // An unknown zone name gives an invalid QTimeZone, and the local zone stays.
        if (const QTimeZone exchange(quote.exchangeTimezoneName->toUtf8()); exchange.isValid())
            zone = exchange;
    }
    // The zone decides the date: 01:00 UTC on 5 January 2027 is still 2027-01-04 in New York.
    return QDateTime::fromMSecsSinceEpoch(ms, zone).date().toString(Qt::ISODate);
}

QString targetText(double target)
{
    if (!std::isfinite(target))
        return ui::MissingValue;
    // Fixed notation with the fewest digits that read back as the same number.
    char buffer[400];
    // The largest double has 309 digits before the point and the smallest ones need well under 400
    // characters, so the buffer holds any finite value and the error code needs no test.
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, target, std::chars_format::fixed);
    return QString::fromLatin1(buffer, printed.ptr - buffer);
}

QString priceText(double price)
{
    if (!std::isfinite(price))
        return ui::MissingValue;
    constexpr int kMostDecimals = 20;
    const auto isZero = [](const QString &text) {
        return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    };
    int decimals = std::fabs(price) >= 100 ? 2 : 4;
    QString text = ui::formatFixed(price, decimals);
    if (price != 0 && isZero(text)) {
        // Adds decimals until a digit other than zero shows, then one more for the second
        // significant digit. 0.0000123 shows as 0.0000, then 0.00001, and ends as 0.000012. The
        // limit ends the loop for prices too small to show.
        while (decimals < kMostDecimals && isZero(text))
            text = ui::formatFixed(price, ++decimals);
        text = ui::formatFixed(price, decimals = std::min(decimals + 1, kMostDecimals));
    }
    // Zeros beyond the second decimal say nothing.
    const qsizetype point = text.indexOf(u'.');
    qsizetype end = text.size();
    // Stops at two decimals, so 12.5000 becomes 12.50. Text without a point is left alone, as its
    // zeros count.
    while (point >= 0 && end > point + 3 && text[end - 1] == u'0')
        --end;
    text.truncate(end);
    return text;
}

QString conditionText(const state::PriceAlert &alert)
{
    if (state::isMoveAlert(alert)) {
        const QString how = alert.direction == u"up" ? QStringLiteral("up more than ")
            : alert.direction == u"down"             ? QStringLiteral("down more than ")
                                                     : QStringLiteral("moves more than ");
        // A missing percent becomes NaN, which targetText shows as the missing value.
        return how + targetText(alert.percent.value_or(qQNaN())) + u'%';
    }
    return (isAbove(alert) ? u"above " : u"below ") + targetText(alert.price);
}

QString notificationTitle(const state::PriceAlert &alert)
{
    return alert.symbol + u' ' + conditionText(alert);
}

QString notificationBody(double price)
{
    return u"Now " + priceText(price) + u" \u2014 alert triggered.";
}

QString moveNotificationBody(std::optional<double> price, double changePercent)
{
    const QString change = ui::formatSignedPercent(changePercent) + u" today \u2014 alert triggered.";
    return price ? u"Now " + priceText(*price) + u", " + change : change;
}

std::chrono::milliseconds checkPeriod(std::optional<double> refreshSeconds)
{
    double seconds = refreshSeconds && std::isfinite(*refreshSeconds) ? *refreshSeconds : kDefaultPeriodSeconds;
    seconds = std::max(kMinimumPeriodSeconds, seconds);
    // The upper limit is applied while the value is still a double, so a huge setting cannot
    // overflow the conversion.
    return std::chrono::milliseconds(qint64(std::min(std::round(seconds * 1000), kMaximumPeriodMs)));
}

AlertEngine::AlertEngine(state::PriceStore &prices, host::KeyValueStore &store, host::Clock &clock,
                         host::NotificationService &notifications, QObject *parent)
    : QObject(parent)
    , m_prices(prices)
    , m_store(store)
    , m_clock(clock)
    , m_notifications(notifications)
    , m_subscription(prices.subscribe(this, checkPeriod(std::nullopt)))
{
    // Nothing is polled until a start. The default period given above only fills in until
    // startAlertEngine reads the setting.
    m_subscription->setActive(false);
    connect(m_subscription, &state::PriceSubscription::updated, this, &AlertEngine::quotesArrived);
}

AlertEngine::~AlertEngine() = default;

void AlertEngine::startAlertEngine()
{
    stopAlertEngine();
    // The setting is read only here, so a changed period takes effect at the next start.
    m_subscription->setPeriod(checkPeriod(state::loadSettings(m_store).refreshSecondsNumber()));
    m_subscription->setActive(true);
    if (m_checking)
        m_checkAgain = true;
    else
        runAlertCheck();
}

void AlertEngine::stopAlertEngine()
{
    m_subscription->setActive(false);
    // Drops the repeat check a start may have asked for. m_checking and m_awaitingQuotes stay as
    // they are, so work already begun still finishes.
    m_checkAgain = false;
}

bool AlertEngine::isRunning() const
{
    return m_subscription->isActive();
}

void AlertEngine::runAlertCheck()
{
    // The previous check still waits: this one is skipped, the next quotes try again.
    if (m_checking)
        return;
    m_subscription->setSymbols(symbolsOf(loadAlerts()));
    // Without symbols no quotes would arrive to end this check, so its end is announced here.
    if (m_subscription->symbols().isEmpty()) {
        Q_EMIT checkFinished();
        return;
    }
    // Set before the request, so that even an answer arriving during the call is recognised.
    m_awaitingQuotes = true;
    m_subscription->refreshNow();
}

void AlertEngine::quotesArrived()
{
    // A running engine checks whatever arrives; a stopped one only the answer it asked for, once.
    // While it runs, the exchange is not evaluated, which is why the flag is cleared again below.
    if (m_checking || !(isRunning() || std::exchange(m_awaitingQuotes, false)))
        return;
    m_awaitingQuotes = false;
    beginCheck();
}

void AlertEngine::ensureNotificationPermission(QObject *context, std::function<void(bool)> done)
{
    QPointer<QObject> guard(context);
    m_notifications.isPermissionGranted(this, [this, guard, done = std::move(done)](std::optional<bool> granted) {
        // Both a refusal and an unknown state go on to the request; only a definite yes skips it.
        if (granted == true) {
            if (guard)
                done(true);
            return;
        }
        m_notifications.requestPermission(this, [guard, done](const QString &answer) {
            if (guard)
                done(answer == u"granted");
        });
    });
}

QList<state::PriceAlert> AlertEngine::loadAlerts()
{
    // Every check reads the store; only a stored text that has changed since the last check is
    // parsed again, which is most of the work of a check with many alerts.
    std::optional<QString> text;
    try {
        text = m_store.get(QString::fromUtf16(state::kAlertsKey));
    } catch (const host::StoreError &) {
    }
    // Without a text there is nothing to compare, so a missing key or a failed read goes to
    // state::loadAlerts every time.
    if (!text || text != m_alertsText) {
        m_alerts = state::loadAlerts(m_store);
        m_alertsText = text;
    }
    return m_alerts;
}

void AlertEngine::beginCheck()
{
    const QList<state::PriceAlert> alerts = loadAlerts();
    // Alerts added or removed since the last check change what is polled.
    m_subscription->setSymbols(symbolsOf(alerts));
    if (alerts.isEmpty()) {
        Q_EMIT checkFinished();
        return;
    }
    // From here until endCheck other checks are turned away, so each path past this point has to
    // reach endCheck.
    m_checking = true;
    ensureNotificationPermission(this, [this](bool granted) {
        // Without permission nothing is recorded either: m_held keeps its values, and a crossing
        // can still be told once permission is given.
        if (granted)
            fire();
        endCheck();
    });
}

void AlertEngine::fire()
{
    // Only quotes of this run that are still fresh: a price remembered from long ago would tell a
    // crossing that nobody saw.
    QHash<QString, const service::Quote *> quotes;
    for (const QString &symbol : m_subscription->symbols()) {
        const state::KnownQuote *known = m_prices.find(symbol);
        if (known && !m_subscription->isStale(*known))
            quotes.insert(symbol.toUpper(), &known->quote);
    }
    // The alerts as stored now: one removed while the quotes were on their way is gone, and one
    // added meanwhile is seen for the first time.
    const QList<state::PriceAlert> alerts = loadAlerts();

    const qint64 now = m_clock.nowMs();
    // Points into the alerts list above, which is const and outlives every Firing.
    struct Firing
    {
        const state::PriceAlert *alert;
        std::optional<double> price;
        std::optional<double> changePercent;
    };
    QList<Firing> firing;
    QHash<QString, QString> sides;
    QHash<QString, QString> days;
    QHash<QString, bool> seen;
    for (const state::PriceAlert &alert : alerts) {
        const auto found = quotes.constFind(alert.symbol.toUpper());
        if (found == quotes.cend())
            continue;
        const service::Quote &quote = **found;
        const std::optional<double> price = quote.regularMarketPrice.toOptional();
        const std::optional<double> change = quote.regularMarketChangePercent.toOptional();
        // Move alerts have no side and no entry in m_held. The stored day alone keeps them from
        // repeating, so they can fire on the first quote of a run, and the cooldown does not
        // apply.
        if (state::isMoveAlert(alert)) {
            if (!change || !moveHolds(alert, *change))
                continue;
            const QString day = tradingDay(quote, now, m_localZone);
            if (alert.firedDay == day)
                continue;
            days.insert(alert.id, day);
            firing.append({&alert, price, change});
            continue;
        }
        if (!price)
            continue;
        const bool holds = conditionHolds(alert, *price);
        seen.insert(alert.id, holds);
        // Only a changed side is collected, so a check that finds nothing new writes nothing.
        if (const QString side = sideAt(alert, *price); alert.side != side)
            sides.insert(alert.id, side);
        // The first price of this run only tells on which side the alert starts.
        const auto before = m_held.constFind(alert.id);
        // For "above 150", prices of 149, 151, 152, 149 and 151 go like this: the first only
        // records false, 151 fires, 152 is silent because the condition already held, 149 arms the
        // alert again, and the last 151 is a new crossing, left to the cooldown.
        if (before == m_held.cend() || *before || !holds)
            continue;
        // A crossing within the cooldown is not told; the next one after it is.
        if (alert.lastFiredAt && *alert.lastFiredAt != 0 && now - *alert.lastFiredAt < AlertCooldown)
            continue;
        firing.append({&alert, price, change});
    }
    // Merges into m_held instead of replacing it, so alerts without a fresh quote this time keep
    // their last result. seen is captured by reference, so ids removed before the call are left
    // out.
    const auto commit = [&] { m_held.insert(seen); };
    // days needs no test: it gets an entry only together with a firing.
    if (firing.isEmpty() && sides.isEmpty())
        return commit();

    // Stored before anything is shown: a firing that cannot be stored is not shown, and its
    // crossing is still to be told at the next check.
    QSet<QString> ids;
    for (const Firing &one : std::as_const(firing))
        ids.insert(one.alert->id);
    try {
        state::recordAlertCheck(m_store, m_clock, sides, ids, days);
    } catch (const host::StoreError &) {
        // Without its entry the alert keeps its earlier false in m_held, so the next check sees
        // the crossing again. Move alerts try again because their day was not stored.
        for (const QString &id : std::as_const(ids))
            seen.remove(id);
        return commit();
    }
    commit();
    if (!firing.isEmpty()) {
        // Those fired together keep the list's order.
        QList<state::AlertHistoryEntry> entries;
        for (const Firing &one : std::as_const(firing)) {
            entries.append(
                {now, one.alert->id, notificationTitle(*one.alert), one.alert->symbol, one.price, one.changePercent});
        }
        try {
            state::appendAlertHistory(m_store, entries);
        } catch (const host::StoreError &) {
            // The firing itself is stored; only its line in the history is lost.
        }
    }
    Q_EMIT alertsRecorded();
    for (const Firing &one : std::as_const(firing)) {
        // Both dereferences hold a value: a move alert joins the list only with a change, any
        // other only with a price.
        const QString body = state::isMoveAlert(*one.alert) ? moveNotificationBody(one.price, *one.changePercent)
                                                            : notificationBody(*one.price);
        // The symbol is copied because the action may be chosen long after this list of alerts is
        // gone.
        m_notifications.notify(notificationTitle(*one.alert), body, QStringLiteral("Open quote"), this,
                               [this, symbol = one.alert->symbol] { Q_EMIT quoteRequested(symbol); });
    }
}

void AlertEngine::endCheck()
{
    // Cleared before the signal, so a slot may start a new check. The repeat flag is read after
    // it, so a slot that stops the engine also cancels the repeat.
    m_checking = false;
    Q_EMIT checkFinished();
    if (std::exchange(m_checkAgain, false))
        runAlertCheck();
}

} // namespace veltroa::alerts
