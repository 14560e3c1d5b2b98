// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "state/local_lists.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <functional>

namespace veltroa::host {
class Clock;
class KeyValueStore;
class NotificationService;
class Timer;
}

namespace veltroa::state {
class PriceStore;
class PriceSubscription;
}

namespace veltroa::alerts {

// An alert that fired less than this long ago does not fire again, whatever the price does.
inline constexpr qint64 AlertCooldown = 4 * 60 * 60 * 1000;

// The alert whose condition holds at `price`: at or above its target for "above", at or below it
// for any other direction.
bool conditionHolds(const state::PriceAlert &alert, double price);
// The side recorded for an alert at `price`: its own direction while its condition holds, the
// other one otherwise ("below" and "above" for a direction other than "above").
QString sideAt(const state::PriceAlert &alert, double price);
// Whether the alert's last recorded side is the one its condition holds on: it tells again only
// once the price has gone back and crossed anew.
bool isPastTarget(const state::PriceAlert &alert);
// A move alert's condition on the day's change in percent: more than its percent up, down, or
// either way. Never for a threshold that is missing, not finite or not above zero.
bool moveHolds(const state::PriceAlert &alert, double changePercent);
// The trading day a quote belongs to, as "2027-01-04": the day of its regularMarketTime (or of
// nowMs when it has none) in the exchange's time zone when the quote names a known one, else in
// `local`.
QString tradingDay(const service::Quote &quote, qint64 nowMs, const QTimeZone &local);
// A target as typed, every digit kept and never in exponent form: 150, 150.5, 0.0042, 0.0000001.
QString targetText(double target);
// A price with the digits it needs: 2 decimals from 100 up, up to 4 below (at least 2), and a
// price that 4 decimals would show as zero as many as its first two significant digits need:
// 151.23, 150.00, 0.0042, 0.000012.
QString priceText(double price);
// What the alert waits for: "above 150", "up more than 5%", "down more than 5%", "moves more than 5%".
QString conditionText(const state::PriceAlert &alert);
// "AAPL above 150" and "Now 151.23 — alert triggered."; for move alerts "AAPL up more than 5%"
// ("down more than", "moves more than") and "Now 151.23, +6.12% today — alert triggered.".
QString notificationTitle(const state::PriceAlert &alert);
QString notificationBody(double price);
QString moveNotificationBody(std::optional<double> price, double changePercent);
// max(15, refreshSeconds); 30 s when the setting is not a finite number.
std::chrono::milliseconds checkPeriod(std::optional<double> refreshSeconds);

// Tests the stored price alerts against fresh quotes and raises a desktop notification
// when the price crosses an alert's target: from below to at or above it for "above", from above
// to at or below it for "below". The first price seen for an alert in a run (after it is added, or
// after the application starts) only records its side, so an alert whose condition already holds
// tells nothing until the price has gone back and crossed again; nor does one that fired less than
// AlertCooldown ago. A move alert fires whenever its condition holds, once per trading day: one
// that fired on a day tells nothing more until the next. Every firing goes into the alert history.
// The alerts, when each last fired and the side each was last seen on live in
// the store; the engine itself keeps the sides seen during this run.
//
// The quotes come from the price store: the engine subscribes to its alerts' symbols at its
// period, and checks whenever fresh quotes for them arrive, whoever asked. It keeps polling while
// the window is hidden, when no view does.
//
// At most one check is under way at a time, so two checks can never both see an alert as armed
// and fire it twice. Quotes that arrive while a check still waits (for permission) are skipped; a
// start while one waits lets it finish and then runs the immediate check, so an alert added
// meanwhile is still checked at once.
class AlertEngine final : public QObject
{
    Q_OBJECT
public:
    AlertEngine(state::PriceStore &prices, host::KeyValueStore &store, host::Clock &clock,
                host::NotificationService &notifications, QObject *parent = nullptr);
    ~AlertEngine() override;

    // Polls at the period read from the settings now, and checks at once.
    void startAlertEngine();
    // Stops polling. A check under way runs to its end and its firings are stored.
    void stopAlertEngine();
    // One pass on fresh quotes; reports nothing and never fails outward.
    void runAlertCheck();
    // Granted at once when the service knows it; otherwise asks, and when not granted requests
    // permission. done runs later, only while context exists.
    void ensureNotificationPermission(QObject *context, std::function<void(bool)> done);

    // The zone of the local day, for quotes that do not name their exchange's zone.
    void setLocalTimeZone(const QTimeZone &zone) { m_localZone = zone; }

    bool isRunning() const;
    bool isChecking() const { return m_checking; }

Q_SIGNALS:
    // The user chose a notification's default action: show this symbol's quote.
    void quoteRequested(const QString &symbol);
    // A check has ended, whether or not anything fired.
    void checkFinished();
    // A check has stored what it found (a firing, or a side that changed) for these alerts.
    void alertsRecorded();

private:
    QList<state::PriceAlert> loadAlerts();
    void quotesArrived();
    void beginCheck();
    void fire();
    void endCheck();

    state::PriceStore &m_prices;
    host::KeyValueStore &m_store;
    host::Clock &m_clock;
    host::NotificationService &m_notifications;
    state::PriceSubscription *m_subscription;
    bool m_checking = false;
    // Quotes were asked for a check: their answer is checked even once the engine has stopped.
    bool m_awaitingQuotes = false;
    // A start came while a check was under way: check again as soon as it ends.
    bool m_checkAgain = false;
    // The stored text of the alerts last read, and what it held.
    std::optional<QString> m_alertsText;
    QList<state::PriceAlert> m_alerts;
    // By id: whether the alert's condition held at the last price seen during this run. Kept for
    // alerts removed since, so a store that cannot be read for a moment loses nothing.
    QHash<QString, bool> m_held;
    QTimeZone m_localZone = QTimeZone::systemTimeZone();
};

} // namespace veltroa::alerts
