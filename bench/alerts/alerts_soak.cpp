// SPDX-License-Identifier: Apache-2.0
// Seven simulated days of the alert engine at a 30 s period against the stand-in service: the
// manual clock moves on as soon as each check has ended, so the days pass as fast as the answers
// come. Prints the notifications counted against those the crossing rule allows, and the
// resident memory at the start and at the end of each day.
// Run: QT_QPA_PLATFORM=offscreen build/bin/alerts_soak [days]
#include "alerts/alert_engine.h"
#include "state/price_store.h"
#include "host/http_client.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "service/service_client.h"
#include "state/persisted_state.h"
#include "support/dev_service_process.h"
#include "support/manual_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

using namespace veltroa;

constexpr qint64 kPeriodMs = 30'000;
constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Counts what would be shown; every permission question is answered yes.
class CountingBackend final : public host::NotificationBackend
{
public:
    void queryPermission(QObject *context, std::function<void(std::optional<bool>)> done) override
    {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
    }
    void requestPermission(QObject *context, std::function<void(QString)> done) override
    {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(QStringLiteral("granted")); }, Qt::QueuedConnection);
    }
    void show(const QString &, const QString &, const QString &, std::function<void()>) override { ++shown; }

    qint64 shown = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    test::DevServiceProcess service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "stand-in service: %s\n", qPrintable(service.error()));
        return 1;
    }
    QTemporaryDir dir;
    host::SqliteKeyValueStore store(dir.filePath(QStringLiteral("store.sqlite3")));
    host::MemorySecretStore secrets;
    host::NetworkHttpClient http(host::HttpAllowList({service.origin()}));
    state::StoredRequestEnvironment environment(store, secrets);
    service::ServiceClient client(http, environment);
    CountingBackend backend;
    host::NotificationService notifications(backend);
    test::ManualClock clock;
    state::PriceStore prices(client, clock);
    alerts::AlertEngine engine(prices, store, clock, notifications);

    // Three alerts whose condition always holds, on two symbols, and two whose condition never does:
    // no price ever crosses a target.
    store.set(QStringLiteral("tarvane:settings"),
              QStringLiteral(R"({"apiBase":"%1","refreshSeconds":30})").arg(service.origin()));
    const auto add = [&](const char *symbol, const char *direction, double price) {
        state::PriceAlert fields;
        fields.symbol = QString::fromUtf8(symbol);
        fields.direction = QString::fromUtf8(direction);
        fields.price = price;
        state::addAlert(store, clock, fields);
    };
    add("AAPL", "below", 1e9);
    add("AAPL", "above", 0.0001);
    add("MSFT", "below", 1e9);
    add("MSFT", "above", 1e9);
    add("NVDA", "below", 0.0001);

    const qint64 ticks = days * kDayMs / kPeriodMs;
    qint64 checks = 0;
    long startKiB = 0;
    QObject::connect(&engine, &alerts::AlertEngine::checkFinished, [&] {
        if (++checks == 1)
            startKiB = residentKiB(); // everything is set up and has been used once

        // The next tick as soon as this check has ended, from the event loop.
        if (checks <= ticks)
            QTimer::singleShot(0, &app, [&] { clock.advance(kPeriodMs); });
        else
            app.quit();
        if (checks > 1 && (checks - 1) % (kDayMs / kPeriodMs) == 0)
            std::printf("day %lld: %lld notifications, resident %ld KiB\n", (checks - 1) / (kDayMs / kPeriodMs),
                        backend.shown, residentKiB());
    });

    QElapsedTimer wall;
    wall.start();
    engine.startAlertEngine();
    app.exec();

    // An alert whose condition already holds at the start only records its side, and then waits
    // for a crossing that never comes.
    const qint64 expected = 0;
    std::printf("%lld checks in %.1f s; notifications %lld, expected %lld; resident %ld KiB at the start, %ld KiB "
                "at the end\n",
                checks, double(wall.elapsed()) / 1000, backend.shown, expected, startKiB, residentKiB());
    return backend.shown == expected ? 0 : 1;
}
