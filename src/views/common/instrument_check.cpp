// SPDX-License-Identifier: Apache-2.0
#include "views/common/instrument_check.h"

#include "service/service_client.h"

namespace veltroa::views {

void checkInstrument(service::ServiceClient &service, const QString &symbol, QObject *context,
                     std::function<void(InstrumentCheck)> done)
{
    // The callback holds its own copy of the symbol, because the answer may come after the
    // caller's string is gone.
    service.lookUpQuotes({symbol}, context,
                         [symbol, done = std::move(done)](const service::ServiceResult<QList<service::Quote>> &result) {
                             // A failed request ends here, apart from Unknown, so that an outage
                             // is not read as a missing instrument.
                             if (!result)
                                 return done({InstrumentCheck::Outcome::Unanswered, std::nullopt});
                             for (const service::Quote &quote : result.value()) {
                                 // "abc" matches a quote for "ABC", and the quote handed on keeps
                                 // the service's spelling. Quotes for other symbols are passed
                                 // over; if none matches, the symbol is Unknown.
                                 if (quote.symbol.compare(symbol, Qt::CaseInsensitive) == 0)
                                     return done({InstrumentCheck::Outcome::Known, quote});
                             }
                             done({InstrumentCheck::Outcome::Unknown, std::nullopt});
                         });
}

QString noInstrumentText(const QString &symbol)
{
    return u"No instrument called " + symbol;
}

} // namespace veltroa::views
