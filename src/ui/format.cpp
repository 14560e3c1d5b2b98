// SPDX-License-Identifier: Apache-2.0
#include "ui/format.h"

#include "host/clock.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace veltroa::ui {

namespace {

namespace number = icu::number;

constexpr int kMaxDecimals = 20;
constexpr QChar kNoBreakSpace(0x00A0);

number::LocalizedNumberFormatter usFormatter()
{
    return number::NumberFormatter::withLocale(icu::Locale::getUS()).roundingMode(UNUM_ROUND_HALFUP);
}

QString toQString(const number::LocalizedNumberFormatter &formatter, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    const number::FormattedNumber formatted = formatter.formatDouble(value, status);
    const icu::UnicodeString text = formatted.toTempString(status);
    if (U_FAILURE(status))
        return MissingValue;
    return QString::fromUtf16(text.getBuffer(), text.length());
}

const number::LocalizedNumberFormatter &plainFormatter(int maxFractionDigits)
{
    static const auto table = [] {
        std::array<number::LocalizedNumberFormatter, kMaxDecimals + 1> formatters;
        for (int digits = 0; digits <= kMaxDecimals; ++digits)
            formatters[std::size_t(digits)] = usFormatter().precision(number::Precision::maxFraction(digits));
        return formatters;
    }();
    return table[std::size_t(std::clamp(maxFractionDigits, 0, kMaxDecimals))];
}

// Amounts below 100 in magnitude keep up to four fraction digits, larger ones two; never fewer than
// the currency's minor-unit digits, unless the maximum is lower still.
struct MoneyFormatters
{
    number::LocalizedNumberFormatter belowHundred;
    number::LocalizedNumberFormatter fromHundred;
};

MoneyFormatters makeMoneyFormatters(const char16_t *isoCode, int minorDigits, UErrorCode &status)
{
    const icu::CurrencyUnit unit(isoCode, status);
    const auto withDigits = [&](int maxDigits) {
        return usFormatter().unit(unit).precision(
            number::Precision::minMaxFraction(std::min(minorDigits, maxDigits), maxDigits));
    };
    return {withDigits(4), withDigits(2)};
}

// Three ASCII letters, upper-cased; anything else is not a currency code.
std::optional<std::array<char16_t, 4>> isoCode(QStringView code)
{
    if (code.size() != 3)
        return std::nullopt;
    std::array<char16_t, 4> iso{};
    for (int i = 0; i < 3; ++i) {
        const char16_t c = code[i].unicode();
        if (c >= u'a' && c <= u'z')
            iso[std::size_t(i)] = char16_t(c - u'a' + u'A');
        else if (c >= u'A' && c <= u'Z')
            iso[std::size_t(i)] = c;
        else
            return std::nullopt;
    }
    return iso;
}

const MoneyFormatters *moneyFormatters(QStringView code)
{
    const auto iso = isoCode(code);
    if (!iso)
        return nullptr;
    const quint32 key = quint32((*iso)[0]) << 16 | quint32((*iso)[1]) << 8 | quint32((*iso)[2]);
    // One cache per thread keeps formatting free of locks; in practice only the UI thread formats.
    thread_local std::unordered_map<quint32, MoneyFormatters> cache;
    if (const auto found = cache.find(key); found != cache.end())
        return &found->second;
    UErrorCode status = U_ZERO_ERROR;
    const int minorDigits = ucurr_getDefaultFractionDigits(iso->data(), &status);
    MoneyFormatters formatters = makeMoneyFormatters(iso->data(), U_SUCCESS(status) ? minorDigits : 2, status);
    if (U_FAILURE(status))
        return nullptr;
    return &cache.emplace(key, std::move(formatters)).first->second;
}

QString fallbackMoney(double value, QStringView code)
{
    static const auto belowHundred = usFormatter().precision(number::Precision::minMaxFraction(2, 4));
    static const auto fromHundred = usFormatter().precision(number::Precision::fixedFraction(2));
    const QString amount = toQString(std::fabs(value) < 100 ? belowHundred : fromHundred, std::fabs(value));
    const QString sign = std::signbit(value) ? QStringLiteral("-") : QString();
    if (code.isEmpty())
        return sign + amount;
    return sign + code + kNoBreakSpace + amount;
}

QString signedFixed(std::optional<double> value, int decimals, QStringView suffix)
{
    if (!value || !std::isfinite(*value))
        return MissingValue;
    const QString text = formatFixed(*value, decimals);
    return (*value >= 0 ? QStringLiteral("+") : QString()) + text + suffix;
}

QString halfUpCount(double x)
{
    return QString::number(std::floor(x + 0.5), 'f', 0);
}

} // namespace

QString formatMoney(std::optional<double> value, QStringView currency)
{
    if (!value || !std::isfinite(*value))
        return MissingValue;
    const MoneyFormatters *formatters = moneyFormatters(currency);
    if (!formatters)
        return fallbackMoney(*value, currency);
    return toQString(std::fabs(*value) < 100 ? formatters->belowHundred : formatters->fromHundred, *value);
}

QString formatSignedMoney(std::optional<double> value, QStringView currency)
{
    const QString text = formatMoney(value, currency);
    if (!value || !std::isfinite(*value) || *value < 0)
        return text;
    return u'+' + text;
}

namespace {

struct MinorUnit
{
    QStringView code;
    QStringView major;
};

// Codes of prices quoted in hundredths of a currency. GBp and GBX are both in use for pence; they
// are told apart from GBP by case alone, so these are matched exactly.
constexpr MinorUnit kMinorUnits[] = {{u"GBp", u"GBP"}, {u"GBX", u"GBP"}, {u"ZAc", u"ZAR"}, {u"ILA", u"ILS"}};

const MinorUnit *minorUnit(QStringView code)
{
    for (const MinorUnit &unit : kMinorUnits) {
        if (code == unit.code)
            return &unit;
    }
    return nullptr;
}

} // namespace

QString majorCurrency(QStringView code)
{
    if (const MinorUnit *unit = minorUnit(code))
        return unit->major.toString();
    return code.isEmpty() ? QStringLiteral("USD") : code.toString().toUpper();
}

std::optional<double> toMajorUnit(std::optional<double> value, QStringView code)
{
    if (!value || !std::isfinite(*value) || *value == 0 || !minorUnit(code))
        return value;
    // The shortest digits that read back as the value, with the exponent lowered by two.
    char buffer[40];
    const auto printed = std::to_chars(buffer, buffer + 32, *value, std::chars_format::scientific);
    std::string_view text(buffer, std::size_t(printed.ptr - buffer));
    const std::size_t e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    const auto shifted = std::to_chars(buffer + e + 1, buffer + sizeof buffer, exponent - 2);
    double major = 0;
    std::from_chars(buffer, shifted.ptr, major, std::chars_format::scientific);
    return major;
}

namespace {

bool isTreasuryYield(QStringView symbol)
{
    for (const QStringView yield : {u"^IRX", u"^FVX", u"^TNX", u"^TYX"}) {
        if (symbol.compare(yield, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString formatIndexLevel(double value)
{
    static const auto level = usFormatter().precision(number::Precision::fixedFraction(2));
    return toQString(level, value);
}

} // namespace

PriceKind priceKind(QStringView symbol)
{
    if (isTreasuryYield(symbol))
        return PriceKind::Yield;
    if (symbol.startsWith(u'^') || symbol.compare(u"DX-Y.NYB", Qt::CaseInsensitive) == 0)
        return PriceKind::Index;
    if (symbol.endsWith(u"=X", Qt::CaseInsensitive))
        return PriceKind::Rate;
    return PriceKind::Money;
}

QString formatPrice(std::optional<double> value, QStringView symbol, QStringView currency)
{
    if (!value || !std::isfinite(*value))
        return MissingValue;
    switch (priceKind(symbol)) {
    case PriceKind::Index:
        return formatIndexLevel(*value);
    case PriceKind::Yield:
        return formatFixed(*value, 3) + u'%';
    case PriceKind::Rate:
        return formatRate(value);
    case PriceKind::Money:
        break;
    }
    return formatMajorMoney(value, currency);
}

QString formatMajorMoney(std::optional<double> value, QStringView currency)
{
    return formatMoney(toMajorUnit(value, currency), majorCurrency(currency));
}

QString formatRate(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return MissingValue;
    return formatFixed(*value, 4);
}

QString formatCompactMoney(std::optional<double> value, QStringView currency)
{
    const QString digits = formatCompact(value);
    if (digits == MissingValue)
        return digits;
    // The currency's symbol and spacing exactly as formatMoney puts them before an amount.
    const QString zero = formatMoney(0.0, currency);
    qsizetype firstDigit = 0;
    while (firstDigit < zero.size() && !zero[firstDigit].isDigit())
        ++firstDigit;
    const QStringView symbol = QStringView(zero).left(firstDigit);
    if (digits.startsWith(u'-'))
        return u'-' + symbol + QStringView(digits).mid(1);
    return symbol + digits;
}

QString formatNumber(std::optional<double> value, int maxFractionDigits)
{
    if (!value || !std::isfinite(*value))
        return MissingValue;
    return toQString(plainFormatter(maxFractionDigits), *value);
}

QString formatCompact(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return MissingValue;
    static const auto compact =
        usFormatter().notation(number::Notation::compactShort()).precision(number::Precision::maxFraction(2));
    return toQString(compact, *value);
}

QString formatSignedPercent(std::optional<double> value, int decimals)
{
    return signedFixed(value, decimals, u"%");
}

QString formatSignedNumber(std::optional<double> value, int decimals)
{
    return signedFixed(value, decimals, {});
}

QString formatRelativeTime(std::optional<double> publishSeconds, const host::Clock &clock)
{
    if (!publishSeconds || !std::isfinite(*publishSeconds))
        return MissingValue;
    const double now = double(clock.nowMs()) / 1000.0;
    const double age = std::max(0.0, now - *publishSeconds);
    // The band is chosen before rounding, so 3,570 s reads "60m ago" rather than "1h ago".
    if (age < 60)
        return QStringLiteral("just now");
    if (age < 3600)
        return halfUpCount(age / 60) + u"m ago";
    if (age < 86400)
        return halfUpCount(age / 3600) + u"h ago";
    return halfUpCount(age / 86400) + u"d ago";
}

QString formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return MissingValue;
    if (std::fabs(value) >= 1e21)
        return formatShortest(value);
    decimals = std::clamp(decimals, 0, kMaxDecimals);

    // The magnitude printed correctly rounded to 2·decimals + 20 places. A double that is not exactly a
    // tie lies further from it than half a unit at that place (its spacing near the tie is at least
    // 2^-53 of the tie, and the tie is at least 0.5·10^-decimals), so the first dropped digit being ≥ 5
    // means "at or above the tie" for the exact binary value. printf and to_chars would round exact
    // ties to even; here they go away from zero.
    char digits[128];
    const int precision = 2 * decimals + 20;
    const auto printed =
        std::to_chars(digits + 1, digits + sizeof digits, std::fabs(value), std::chars_format::fixed, precision);
    digits[0] = '0'; // room for a carry out of the leading digit
    char *point = static_cast<char *>(std::memchr(digits, '.', std::size_t(printed.ptr - digits)));
    char *end = decimals > 0 ? point + 1 + decimals : point;
    if (point[1 + decimals] >= '5') {
        for (char *c = end - 1;; --c) {
            if (*c == '.')
                continue;
            if (*c != '9') {
                ++*c;
                break;
            }
            *c = '0';
        }
    }
    const char *begin = digits[0] == '0' ? digits + 1 : digits;
    const QString text = QString::fromLatin1(begin, end - begin);
    return value < 0 ? u'-' + text : text;
}

QString formatShortest(double value)
{
    if (!std::isfinite(value))
        return MissingValue;
    if (value == 0)
        return QStringLiteral("0");
    // Shortest round-trip digits and their exponent, then laid out the way JavaScript writes numbers.
    char buffer[32];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(printed.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string mantissa(text.substr(0, e));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

    const int k = int(mantissa.size());
    const int n = exponent + 1; // position of the decimal point relative to the digits
    std::string out = value < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += mantissa;
        out.append(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += mantissa.substr(0, std::size_t(n)) + '.' + mantissa.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(std::size_t(-n), '0');
        out += mantissa;
    } else {
        out += mantissa.substr(0, 1);
        if (k > 1)
            out += '.' + mantissa.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace veltroa::ui
