// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/controls.h"
#include "views/common/csv_transfer.h"

#include <QFile>
#include <QTemporaryDir>

namespace veltroa::screenshots {

namespace {

using frame::Route;
using service::Json;

// The import preview of `bytes` once the service has said which symbols it knows.
void shoot(Gallery &gallery, const QString &name, Route route, const QByteArray &bytes,
           const std::vector<std::string> &known)
{
    test::FakeFacilities fakes;
    // Only the portfolio scene has a signed-in user, restored before the frame is built so that
    // the frame starts with it.
    const bool signedIn = route == Route::Portfolio;
    if (signedIn) {
        fakes.restoreSignedInUser();
    }
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    window.resize(1280, 800);
    appFrame->goTo(route);
    test::drainEvents();
    // A page that asked for no holdings leaves this loop with nothing to answer.
    for (const int i : fakes.http.pendingMatching(QStringLiteral("/api/portfolio/holdings")))
        fakes.http.respond(i, 200, R"({"holdings":[]})");
    test::drainEvents();

    // Must stay in scope until the import has read the file, since QTemporaryDir deletes its
    // folder when destroyed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("import.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    // Closing flushes the written bytes, so the import finds the whole file.
    file.close();
    fakes.files.answers = {path};
    auto *actions = appFrame->currentView()->findChild<views::CsvActions *>();
    if (!actions || !actions->importButton())
        return;
    // Only the symbol check is answered; the price feed's own requests stay out.
    const qsizetype before = fakes.http.requests.size();
    actions->importButton()->click();
    test::drainEvents();
    Json quotes = Json::array();
    // A symbol is known by having a quote in the reply; ZZZZ gets none.
    for (const std::string &symbol : known)
        quotes.push_back({{"symbol", symbol}, {"regularMarketPrice", 1}});
    for (const int i : fakes.http.pendingMatching(QStringLiteral("/api/quote/batch"))) {
        // Indices count all requests made so far. If 12 existed before the click, index 12 is the
        // first one answered here.
        if (i >= before)
            fakes.http.respond(i, 200, QByteArray::fromStdString(service::compactJson({{"quotes", quotes}})));
    }
    test::drainEvents();
    gallery.save(name, &window);
}

const Registration csv("csv", [](Gallery &gallery) {
    // The rows cover a quoted note with a comma, empty fields, an unknown symbol, a share count
    // that is no number beside an impossible date, and a repeat of the first row without its
    // price.
    shoot(gallery, QStringLiteral("portfolio-import-preview"), Route::Portfolio,
          "Symbol,Shares,Cost basis,Purchase date,Notes,Price\n"
          "AAPL,10,150.25,2024-03-15,\"Lot, one\",170\n"
          "MSFT,2.5,300,,,\n"
          "ZZZZ,1,1,,,\n"
          "NVDA,abc,1,31/02/2024,,\n"
          "AAPL,10,150.25,2024-03-15,\"Lot, one\",\n",
          {"AAPL", "MSFT", "NVDA"});
    // AMD comes twice, and msft is in lower case while the service knows MSFT.
    shoot(gallery, QStringLiteral("watchlist-import-preview"), Route::Watchlist, "Ticker\nAMD\nmsft\nINTC\nAMD\n",
          {"AMD", "MSFT", "INTC"});
});

} // namespace

} // namespace veltroa::screenshots
