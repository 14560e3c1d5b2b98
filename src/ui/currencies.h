// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace veltroa::ui {

// The ISO 4217 codes in current common use that formatMoney writes from the CLDR data, in
// alphabetical order: the currencies a user may choose to see totals in.
QStringList knownCurrencyCodes();
// The currency's name in United States English ("Euro"); the code itself when the data has none.
QString currencyName(QStringView code);

} // namespace veltroa::ui
