// SPDX-License-Identifier: Apache-2.0
#include "views/common/instrument_check.h"

#include "service/service_client.h"

#include <QPointer>

#include <memory>

namespace veltroa::views {

// Asks the service for quotes and sorts each symbol into Known with its quote, Unknown when the
// answer lacks it, or Unanswered when the lookup failed. checkInstrument does this for one symbol,
// while checkInstruments works through a list in batches, one lookup at a time, and reports once
// at the end. Both match symbols without regard to case.
void checkInstrument(service::ServiceClient &service, const QString &symbol, QObject *context,
                     std::function<void(InstrumentCheck)> done)
{
    service.lookUpQuotes({symbol}, context,
                         [symbol, done = std::move(done)](const service::ServiceResult<QList<service::Quote>> &result) {
                             if (!result)
                                 return done({InstrumentCheck::Outcome::Unanswered, std::nullopt});
                             for (const service::Quote &quote : result.value()) {
                                 if (quote.symbol.compare(symbol, Qt::CaseInsensitive) == 0)
                                     return done({InstrumentCheck::Outcome::Known, quote});
                             }
                             done({InstrumentCheck::Outcome::Unknown, std::nullopt});
                         });
}

namespace {

// The state of one checkInstruments call, kept alive by the callbacks that share it. The service
// is held by reference and must outlive the run.
struct BatchCheck
{
    service::ServiceClient &service;
    QStringList symbols;
    QPointer<QObject> context;
    std::function<void(QHash<QString, InstrumentCheck>)> done;
    QHash<QString, InstrumentCheck> checks;
    qsizetype next = 0;
};

void checkNextBatch(const std::shared_ptr<BatchCheck> &batch)
{
    // Once the context is destroyed the run ends here, without calling done.
    if (!batch->context)
        return;
    // The results are moved out, so this branch ends the run and must be reached only once.
    if (batch->next >= batch->symbols.size())
        return batch->done(std::move(batch->checks));
    const QStringList asked = batch->symbols.mid(batch->next, kCheckBatchSymbols);
    // Advanced before the lookup, so the answer finds the next start in place. Five symbols in
    // batches of two would take it through 2, 4 and 5.
    batch->next += asked.size();
    batch->service.lookUpQuotes(
        asked, batch->context, [batch, asked](const service::ServiceResult<QList<service::Quote>> &result) {
            // Keyed in capitals for the comparison only; the results keep the caller's spelling,
            // and a symbol listed twice shares one entry.
            QHash<QString, service::Quote> byKey;
            if (result) {
                for (const service::Quote &quote : result.value())
                    byKey.insert(quote.symbol.toUpper(), quote);
            }
            for (const QString &symbol : asked) {
                if (!result) {
                    // A failed lookup marks just the symbols of its own batch, and the run goes on
                    // with the next one.
                    batch->checks.insert(symbol, {InstrumentCheck::Outcome::Unanswered, std::nullopt});
                } else if (const auto found = byKey.constFind(symbol.toUpper()); found != byKey.constEnd()) {
                    batch->checks.insert(symbol, {InstrumentCheck::Outcome::Known, *found});
                } else {
                    batch->checks.insert(symbol, {InstrumentCheck::Outcome::Unknown, std::nullopt});
                }
            }
            checkNextBatch(batch);
        });
}

} // namespace

void checkInstruments(service::ServiceClient &service, const QStringList &symbols, QObject *context,
                      std::function<void(QHash<QString, InstrumentCheck>)> done)
{
    auto batch = std::make_shared<BatchCheck>(BatchCheck{service, symbols, context, std::move(done), {}, 0});
    if (symbols.isEmpty()) {
        // Later all the same, like every other answer.
        QMetaObject::invokeMethod(
            context, [batch] { checkNextBatch(batch); }, Qt::QueuedConnection);
        return;
    }
    checkNextBatch(batch);
}

QString noInstrumentText(const QString &symbol)
{
    return u"No instrument called " + symbol;
}

} // namespace veltroa::views
