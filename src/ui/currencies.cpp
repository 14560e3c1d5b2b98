// SPDX-License-Identifier: Apache-2.0
#include "ui/currencies.h"

#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include <algorithm>

namespace veltroa::ui {

QStringList knownCurrencyCodes()
{
    // Built on the first call and kept for the life of the process, including the USD-only list
    // used if ICU can't open its enumeration.
    static const QStringList codes = [] {
        QStringList list;
        UErrorCode status = U_ZERO_ERROR;
        UEnumeration *all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
        if (U_FAILURE(status))
            return QStringList{QStringLiteral("USD")};
        int32_t length = 0;
        while (const char *code = uenum_next(all, &length, &status)) {
            if (U_FAILURE(status))
                break;
            const QString text = QString::fromLatin1(code, length);
            // Funds and precious metals (X..) are no money a portfolio is counted in.
            if (text.size() == 3 && !text.startsWith(u'X'))
                list.append(text);
        }
        uenum_close(all);
        // Sorting also brings equal codes together, which std::unique relies on to drop repeats.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return codes;
}

// Looks up the English name regardless of case: "usd" gives "US Dollar". Text that isn't three
// characters long comes back unchanged, an unknown code in upper case.
QString currencyName(QStringView code)
{
    if (code.size() != 3)
        return code.toString();
    const QString upper = code.toString().toUpper();
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoice = false;
    int32_t length = 0;
    const UChar *name = ucurr_getName(reinterpret_cast<const UChar *>(upper.utf16()), "en_US", UCURR_LONG_NAME,
                                      &isChoice, &length, &status);
    // For a code it doesn't know, ICU hands back the code with this warning, which U_FAILURE
    // doesn't count as an error.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || !name)
        return upper;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(name), length);
}

} // namespace veltroa::ui
