#include "alerts/alert_engine.h"

#include "host/clock.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "service/service_client.h"
#include "state/persisted_state.h"
#include "ui/format.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace veltroa::alerts {

namespace {

constexpr double kMinimumPeriodSeconds = 15;
constexpr double kDefaultPeriodSeconds = 30;
// The longest interval a timer holds.
constexpr double kMaximumPeriodMs = std::numeric_limits<int>::max();

bool isAbove(const state::PriceAlert &alert)
{
    return alert.direction == u"above";
}

} // namespace

bool conditionHolds(const state::PriceAlert &alert, double price)
{
    return isAbove(alert) ? price >= alert.price : price <= alert.price;
}

QString notificationTitle(const state::PriceAlert &alert)
{
    return alert.symbol + u' ' + (isAbove(alert) ? u"above" : u"below") + u' ' + ui::formatShortest(alert.price);
}

QString notificationBody(double price)
{
    return u"Now " + ui::formatFixed(price, 2) + u" \u2014 alert triggered.";
}

std::chrono::milliseconds checkPeriod(std::optional<double> refreshSeconds)
{
    double seconds = refreshSeconds && std::isfinite(*refreshSeconds) ? *refreshSeconds : kDefaultPeriodSeconds;
    seconds = std::max(kMinimumPeriodSeconds, seconds);
    return std::chrono::milliseconds(qint64(std::min(std::round(seconds * 1000), kMaximumPeriodMs)));
}

AlertEngine::AlertEngine(service::ServiceClient &service, host::KeyValueStore &store, host::Clock &clock,
                         host::NotificationService &notifications, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_store(store)
    , m_clock(clock)
    , m_notifications(notifications)
{
}

AlertEngine::~AlertEngine() = default;

void AlertEngine::startAlertEngine()
{
    stopAlertEngine();
    if (!m_timer) {
        m_timer = m_clock.createTimer(this);
        connect(m_timer, &host::Timer::timeout, this, &AlertEngine::runAlertCheck);
    }
    m_timer->start(checkPeriod(state::loadSettings(m_store).refreshSecondsNumber()));
    if (m_checking)
        m_checkAgain = true;
    else
        runAlertCheck();
}

void AlertEngine::stopAlertEngine()
{
    if (m_timer)
        m_timer->stop();
    m_checkAgain = false;
}

bool AlertEngine::isRunning() const
{
    return m_timer && m_timer->isActive();
}

void AlertEngine::runAlertCheck()
{
    // The previous check still waits: this tick is skipped, the next one tries again.
    if (m_checking)
        return;
    beginCheck();
}

void AlertEngine::ensureNotificationPermission(QObject *context, std::function<void(bool)> done)
{
    QPointer<QObject> guard(context);
    m_notifications.isPermissionGranted(this, [this, guard, done = std::move(done)](std::optional<bool> granted) {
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
    if (!text || text != m_alertsText) {
        m_alerts = state::loadAlerts(m_store);
        m_alertsText = text;
    }
    return m_alerts;
}

void AlertEngine::beginCheck()
{
    const QList<state::PriceAlert> alerts = loadAlerts();
    if (alerts.isEmpty()) {
        Q_EMIT checkFinished();
        return;
    }
    m_checking = true;
    ensureNotificationPermission(this, [this, alerts](bool granted) {
        if (!granted)
            return endCheck();
        checkQuotes(alerts);
    });
}

void AlertEngine::checkQuotes(const QList<state::PriceAlert> &alerts)
{
    QStringList symbols;
    QSet<QString> seen;
    for (const state::PriceAlert &alert : alerts) {
        if (!seen.contains(alert.symbol)) {
            seen.insert(alert.symbol);
            symbols.append(alert.symbol);
        }
    }
    m_service.fetchQuotes(symbols, this, [this, alerts](const QList<service::Quote> &quotes) {
        fire(alerts, quotes);
        endCheck();
    });
}

void AlertEngine::fire(const QList<state::PriceAlert> &alerts, const QList<service::Quote> &quotes)
{
    QHash<QString, double> prices;
    for (const service::Quote &quote : quotes) {
        if (quote.regularMarketPrice.hasValue())
            prices.insert(quote.symbol.toUpper(), quote.regularMarketPrice.value());
        else
            prices.remove(quote.symbol.toUpper());
    }
    const qint64 now = m_clock.nowMs();
    QList<std::pair<const state::PriceAlert *, double>> firing;
    for (const state::PriceAlert &alert : alerts) {
        const auto price = prices.constFind(alert.symbol.toUpper());
        if (price == prices.cend() || !conditionHolds(alert, *price))
            continue;
        if (alert.lastFiredAt && *alert.lastFiredAt != 0 && now - *alert.lastFiredAt < AlertCooldown)
            continue;
        firing.append({&alert, *price});
    }
    if (firing.isEmpty())
        return;

    // Stored before anything is shown: a firing that cannot be stored would be shown again on
    // every tick, cooldown or not.
    QSet<QString> ids;
    for (const auto &[alert, price] : std::as_const(firing))
        ids.insert(alert->id);
    try {
        state::markAlertsFired(m_store, m_clock, ids);
    } catch (const host::StoreError &) {
        return;
    }
    for (const auto &[alert, price] : std::as_const(firing)) {
        m_notifications.notify(notificationTitle(*alert), notificationBody(price), QStringLiteral("Open quote"), this,
                               [this, symbol = alert->symbol] { Q_EMIT quoteRequested(symbol); });
    }
}

void AlertEngine::endCheck()
{
    m_checking = false;
    Q_EMIT checkFinished();
    if (std::exchange(m_checkAgain, false))
        beginCheck();
}

} // namespace veltroa::alerts
