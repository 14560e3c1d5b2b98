// SPDX-License-Identifier: Apache-2.0
// An hour of live refreshes, compressed through the clock seam: the real frame with the real
// HTTP client against the real stand-in service (its own process), walking through the views
// while every fault class of the service is switched on and off in turn. Prints the resident
// memory of this process as it goes; the figure that matters is the end against the start.
// A benchmark, not a test.
//
//   QT_QPA_PLATFORM=offscreen build/bin/soak_memory [minutes=60]

#include "frame/app_frame.h"
#include "frame/route.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "state/local_lists.h"
#include "support/dev_service_process.h"
#include "support/fake_facilities.h"
#include "support/manual_clock.h"
#include "support/memory_store.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

using namespace veltroa;

namespace {

long residentKiB()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(1).toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Resident memory once the allocator has given back what it holds free: what is still in use.
long inUseKiB()
{
    malloc_trim(0);
    return residentKiB();
}

struct FaultPhase
{
    const char *name;
    const char *rules; // for POST /__faults; empty: none
};

// Five compressed minutes each, in this order, over and over.
const FaultPhase kPhases[] = {
    {"none", ""},
    {"latency", R"([{"pattern":"/api/*","latencyMs":400}])"},
    {"status", R"([{"pattern":"/api/*","status":503,"error":"down for maintenance"}])"},
    {"malformed and truncated",
     R"([{"pattern":"/api/quote/*","body":"malformed"},{"pattern":"/api/*","body":"truncated"}])"},
    {"dropped connections", R"([{"pattern":"/api/*","close":true}])"},
    // At most twenty at a time, so that the service keeps workers for everything else.
    {"hang", R"([{"pattern":"/api/*","hang":true,"times":20}])"},
    {"none", ""},
    {"all at once", R"([{"pattern":"/api/quote/batch","hang":true,"times":20},{"pattern":"/api/movers*","close":true},
                        {"pattern":"/api/news*","body":"truncated"},{"pattern":"/api/quote/*","status":500},
                        {"pattern":"/api/search*","body":"malformed"},{"pattern":"*","latencyMs":200}])"},
};

// Passes every request on and counts how they ended, so that each phase shows its faults bit.
class CountingHttpClient final : public host::HttpClient
{
public:
    explicit CountingHttpClient(host::HttpClient &inner)
        : m_inner(inner)
    {
    }

    quint64 send(host::HttpRequest request, QObject *context, host::HttpCallback done) override
    {
        return m_inner.send(std::move(request), context, [this, done = std::move(done)](host::HttpResult result) {
            if (const auto *response = std::get_if<host::HttpResponse>(&result))
                ++(response->status / 100 == 2 ? answered : refused);
            else if (std::get<host::HttpFailure>(result).text.startsWith(u"no complete answer"))
                ++timedOut;
            else if (++broken <= 3)
                std::printf("        broken: %s\n", qPrintable(std::get<host::HttpFailure>(result).text));
            done(std::move(result));
        });
    }
    void cancel(quint64 id) override { m_inner.cancel(id); }

    // Counts since the last call, as text.
    std::string take()
    {
        const std::string text = std::to_string(answered) + " answered, " + std::to_string(refused) + " refused, "
            + std::to_string(broken) + " broken, " + std::to_string(timedOut) + " timed out";
        answered = refused = broken = timedOut = 0;
        return text;
    }

private:
    host::HttpClient &m_inner;
    int answered = 0;
    int refused = 0;
    int broken = 0;
    int timedOut = 0;
};

// Every two compressed minutes the user goes somewhere else, back to the markets every other time.
const frame::Route kWalk[] = {frame::Route::Home, frame::Route::Quote,     frame::Route::Home, frame::Route::Watchlist,
                              frame::Route::Home, frame::Route::News,      frame::Route::Home, frame::Route::Alerts,
                              frame::Route::Home, frame::Route::Portfolio, frame::Route::Home, frame::Route::Settings};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;

    test::DevServiceProcess service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "soak: the stand-in service did not start: %s\n", qPrintable(service.error()));
        return 1;
    }
    test::ManualClock clock(QDateTime::currentMSecsSinceEpoch());
    test::FakeUrlOpener opener;
    host::NetworkHttpClient network(host::HttpAllowList({service.origin()}), {}, &clock);
    CountingHttpClient http(network);
    test::FakeNotificationBackend notificationBackend;
    host::NotificationService notifications(notificationBackend);
    test::MemoryStore store;
    store.values.insert(QStringLiteral("tarvane:settings"),
                        QStringLiteral(R"({"apiBase":"%1","refreshSeconds":15})").arg(service.origin()));
    host::MemorySecretStore secrets;
    host::Facilities facilities{opener, http, notifications, store, secrets, clock};
    for (const char *symbol : {"AAPL", "^GSPC", "BTC-USD"}) {
        state::PriceAlert alert;
        alert.symbol = QString::fromLatin1(symbol);
        alert.direction = QStringLiteral("above");
        alert.price = 1e9;
        state::addAlert(store, clock, alert);
    }

    // The fault control goes through the same client, which the faults never touch.
    QObject context;
    const auto setFaults = [&](const char *rules) {
        host::HttpRequest request;
        request.url = service.origin() + QStringLiteral("/__faults");
        if (*rules) {
            request.method = QByteArrayLiteral("POST");
            request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
            request.body = QByteArray(rules);
        } else {
            request.method = QByteArrayLiteral("DELETE");
        }
        http.send(std::move(request), &context, [](host::HttpResult result) {
            const auto *response = std::get_if<host::HttpResponse>(&result);
            if (!response || response->status != 200)
                std::fprintf(stderr, "soak: the fault control refused the rules\n");
        });
    };

    frame::AppFrame frame(facilities);
    frame.resize(1280, 800);
    frame.show();

    // Each compressed second is a turn of the application's own event loop, 8 ms apart, so that
    // answers arrive and are drawn and deferred deletions happen as they do in the application.
    // First a visit of every view, so that what a run keeps for good (fonts, glyph caches, style
    // data) is in place before the start is measured.
    constexpr int kWarmUp = int(std::size(kWalk)) * 20 + 20;
    QElapsedTimer real;
    long start = 0;
    long startInUse = 0;
    long peak = 0;
    std::size_t phase = 0;
    int s = -kWarmUp;
    const int end = minutes * 60 + 40;
    QTimer ticker;
    ticker.setInterval(8);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (s < 0) {
            const int walked = s + kWarmUp;
            if (walked % 20 == 0)
                frame.goTo(walked / 20 < int(std::size(kWalk)) ? kWalk[walked / 20] : frame::Route::Home);
        } else if (s == 0) {
            start = residentKiB();
            startInUse = inUseKiB();
            peak = start;
            real.start();
            std::printf("start: %ld KiB resident, %ld KiB after trimming the allocator\n", start, startInUse);
        }
        if (s >= 0 && s < minutes * 60) {
            if (s % 300 == 0) {
                if (s > 0)
                    std::printf("        requests: %s\n", http.take().c_str());
                const FaultPhase &now = kPhases[phase++ % std::size(kPhases)];
                setFaults(now.rules);
                const long resident = residentKiB();
                std::printf("%3d min: faults: %s; %ld KiB resident, %ld KiB trimmed\n", s / 60, now.name, resident,
                            inUseKiB());
            }
            if (s % 120 == 60)
                frame.goTo(kWalk[(s / 120) % std::size(kWalk)]);
            if (s % 120 == 90 && frame.route() == frame::Route::Home)
                frame.openQuote(QStringLiteral("MSFT"));
        } else if (s == minutes * 60) {
            std::printf("        requests: %s\n", http.take().c_str());
            setFaults("");
            frame.goTo(frame::Route::Home);
        } else if (s == end) {
            ticker.stop();
            QCoreApplication::quit();
            return;
        }
        std::fflush(stdout);
        clock.advance(1000);
        if (s >= 0)
            peak = std::max(peak, residentKiB());
        ++s;
    });
    ticker.start();
    QApplication::exec();

    const long finish = residentKiB();
    const long finishInUse = inUseKiB();
    std::printf("end after %d compressed minutes (%.0f s real): %ld KiB resident (start %ld KiB, %+ld KiB, "
                "peak %ld KiB); after trimming the allocator %ld KiB (start %ld KiB, %+ld KiB)\n",
                minutes, double(real.elapsed()) / 1000, finish, start, finish - start, peak, finishInUse, startInUse,
                finishInUse - startInUse);
    return 0;
}
