// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::views {

// What the service says of one symbol. Only an answer that came back without the symbol's quote
// makes it unknown; a service that could not answer says nothing either way.
struct InstrumentCheck
{
    enum class Outcome { Known, Unknown, Unanswered };
    Outcome outcome = Outcome::Unanswered;
    // The symbol's quote, when known.
    std::optional<service::Quote> quote;
};

// Asks the service for the symbol's quote; `done` runs later, only while `context` exists. The
// quote is matched to the symbol ignoring case.
void checkInstrument(service::ServiceClient &service, const QString &symbol, QObject *context,
                     std::function<void(InstrumentCheck)> done);

// The most symbols asked in one request by checkInstruments.
inline constexpr qsizetype kCheckBatchSymbols = 100;

// The same for many symbols, in requests of at most kCheckBatchSymbols sent one after another;
// `done` gets every symbol's check, by the symbol as given, once the last answer is in.
void checkInstruments(service::ServiceClient &service, const QStringList &symbols, QObject *context,
                      std::function<void(QHash<QString, InstrumentCheck>)> done);

// "No instrument called XYZ".
QString noInstrumentText(const QString &symbol);

} // namespace veltroa::views
