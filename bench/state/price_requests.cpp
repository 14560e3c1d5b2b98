// SPDX-License-Identifier: Apache-2.0
// How many quote requests ten minutes of polling take with the markets view (every 30 s), the
// watchlist and a quote beside it (every 15 s) and 20 alerts (every 30 s) all subscribed: once with
// each asking alone, as each view used to poll for itself, and once through one shared price
// store. The service answers at once; the counts do not depend on the machine.
#include "service/json_text.h"
#include "service/service_client.h"
#include "state/local_lists.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "support/fake_facilities.h"
#include "views/markets/market_groups.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <memory>

using namespace veltroa;
using namespace std::chrono_literals;

namespace {

constexpr int kMinutes = 10;

struct Subscriber
{
    const char *name;
    std::chrono::milliseconds period;
    QStringList symbols;
};

QList<Subscriber> subscribers()
{
    QStringList alerts;
    // 20 alerts: two on each watchlist symbol, and ten on symbols of their own.
    for (const QString &symbol : state::defaultWatchlist())
        alerts << symbol << symbol;
    for (int i = 0; i < 10; ++i)
        alerts << u"ALRT" + QString::number(i);
    return {{"markets", 30s, views::marketSymbols()},
            {"watchlist", 15s, state::defaultWatchlist()},
            {"quote", 15s, {QStringLiteral("AMZN")}},
            {"alerts", 30s, alerts}};
}

struct Count
{
    int requests = 0;
    int symbols = 0;
};

Count run(bool shared)
{
    test::FakeFacilities fakes;
    state::StoredRequestEnvironment environment{fakes.store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    std::vector<std::unique_ptr<state::PriceStore>> stores;
    std::vector<std::unique_ptr<QObject>> owners;
    for (const Subscriber &subscriber : subscribers()) {
        if (!shared || stores.empty())
            stores.push_back(std::make_unique<state::PriceStore>(service, fakes.clock));
        owners.push_back(std::make_unique<QObject>());
        stores.back()->subscribe(owners.back().get(), subscriber.period, subscriber.symbols);
    }
    Count count;
    const auto answerAll = [&] {
        QCoreApplication::processEvents();
        for (int index : fakes.http.pendingMatching(QStringLiteral("/api/quote/batch"))) {
            const QStringList symbols = QUrlQuery(QUrl(fakes.http.requests[index].request.url))
                                            .queryItemValue(QStringLiteral("symbols"), QUrl::FullyDecoded)
                                            .split(u',');
            service::Json quotes = service::Json::array();
            for (const QString &symbol : symbols)
                quotes.push_back({{"symbol", service::toUtf8String(symbol)}, {"regularMarketPrice", 1.0}});
            fakes.http.respond(index, 200, QByteArray::fromStdString(service::compactJson({{"quotes", quotes}})));
            ++count.requests;
            count.symbols += int(symbols.size());
        }
        QCoreApplication::processEvents();
    };
    answerAll();
    // Steady state only: the first asks of a start are not polling.
    count = {};
    for (int second = 0; second < kMinutes * 60; ++second) {
        fakes.clock.advance(1000);
        answerAll();
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("quote requests per minute, markets + watchlist + quote + 20 alerts, %d minutes\n", kMinutes);
    for (const bool shared : {false, true}) {
        const Count count = run(shared);
        std::printf("  %-28s %5.1f requests/min  %6.1f symbols/min\n",
                    shared ? "one shared price store" : "each subscriber alone", double(count.requests) / kMinutes,
                    double(count.symbols) / kMinutes);
    }
    return 0;
}
