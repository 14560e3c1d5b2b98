// SPDX-License-Identifier: Apache-2.0
#include "service/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace veltroa::service {

namespace {

// Builds a temporary Json string so that dump() does the quoting. The surrounding quotes come from
// dump() too, so appendValue adds none, either for keys or for string values.
void appendString(std::string &out, const std::string &text)
{
    // nlohmann escapes exactly the characters JSON.stringify escapes (quote, backslash and
    // control characters, with lower-case \u00xx); replace() guards against invalid UTF-8.
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Walks the value depth first and appends to the one buffer all levels share. It recurses once per
// nesting level, so the stack it needs grows with the depth of the value; for values from
// parseJson, kMaxJsonDepth bounds that.
void appendValue(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            appendValue(out, member);
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &item : value) {
            if (!first)
                out += ',';
            first = false;
            appendValue(out, item);
        }
        out += ']';
        break;
    }
    case Json::value_t::string:
        appendString(out, value.get_ref<const std::string &>());
        break;
    // Integers are printed from their 64-bit form and never pass through double, so
    // 9007199254740993 keeps its last digit.
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // The check must come before numberText, which would give the words Infinity or NaN, and
        // these are not JSON. Infinities do occur here: parseOnce puts them in the tree for
        // numbers beyond double range.
        out += std::isfinite(number) ? numberText(number) : std::string("null");
        break;
    }
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        out += "null";
        break;
    }
}

// A number token beyond double range: where it stands in the text, its place among the
// text's numbers, and its sign.
struct OutOfRange
{
    // Byte offsets of the token, `end` being one past its last character.
    qsizetype begin;
    qsizetype end;
    // Counted from 0 over all the numbers of the text, in range or not. The parse callback in
    // parseOnce counts the same way, and that is how it finds the value again.
    std::size_t ordinal;
    bool negative;
};

// What parseOnce needs to know before it parses. When tooDeep is set the scan stopped early, so
// outOfRange may be incomplete and must not be used.
struct Scan
{
    bool tooDeep = false;
    std::vector<OutOfRange> outOfRange;
};

// Looser than the JSON grammar on purpose: it only finds where a token ends, so 1-2 is taken as
// one token. Whether the token is well formed is left to the parser.
bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// True when the token's magnitude is too large for a double (rather than too small, which
// reads as zero). Only called for tokens that from_chars finds out of range.
bool overflows(std::string_view token)
{
    // Without an exponent `e` is npos, and substr(0, npos) makes the whole token the mantissa.
    const std::size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        // The cap keeps an exponent of very many digits from overflowing long long; only the sign
        // of the final sum matters.
        for (const char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    // The power of ten of the leading significant digit.
    long long lead = 0;
    // Digits before the dot count up from the first non-zero one, and zeros right after the dot
    // count down: 123.4 gives 3, 0.001 gives -2.
    bool seenDot = false;
    bool significant = false;
    for (const char c : mantissa) {
        if (c == '.') {
            seenDot = true;
        } else if (c >= '0' && c <= '9') {
            if (!significant && c != '0')
                significant = true;
            if (significant && !seenDot)
                ++lead;
            else if (!significant && seenDot)
                --lead;
        }
    }
    // The token is already known to be out of range, so the sign of the sum tells the side: 1e400
    // gives 1 + 400, too large; 1e-400 gives 1 - 400, too small. A mantissa of zeros is never too
    // large.
    return significant && lead + exponent > 0;
}

// One pass over the text: does it open more than kMaxJsonDepth arrays or objects at once, and
// which of its numbers lie beyond double range.
Scan scan(const QByteArray &text)
{
    Scan result;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    std::size_t numbers = 0;
    const qsizetype size = text.size();
    const char *data = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        // Brackets and digits inside strings must not count. `escaped` covers just the character
        // after a backslash, so \" stays inside the string while \\" ends it.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Exactly kMaxJsonDepth open levels still pass; the next opening bracket ends the
            // scan.
            if (++depth > kMaxJsonDepth) {
                result.tooDeep = true;
                return result;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            qsizetype end = i + 1;
            bool exponent = false;
            while (end < size && isNumberChar(data[end])) {
                exponent = exponent || data[end] == 'e' || data[end] == 'E';
                ++end;
            }
            // Beyond double range needs an exponent or more than 309 digits.
            if (exponent || end - i > 309) {
                double value = 0;
                // The token counts only if from_chars used all of it. In 1e999-2 it stops before
                // the second minus, so the token stays in the text and the parser refuses it.
                const auto [last, ec] = std::from_chars(data + i, data + end, value);
                const std::string_view token(data + i, std::size_t(end - i));
                if (ec == std::errc::result_out_of_range && last == data + end && overflows(token))
                    result.outOfRange.push_back({i, end, numbers, c == '-'});
            }
            // Every number token is counted, also those in range, or the ordinals would drift from
            // the callback's count.
            ++numbers;
            // The loop's own ++i then lands on the first character after the token.
            i = end - 1;
        }
    }
    return result;
}

// One attempt on exactly these bytes. `error` is written only when nothing is returned.
std::optional<Json> parseOnce(const QByteArray &text, std::string &error)
{
    const Scan found = scan(text);
    if (found.tooDeep) {
        error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    try {
        // The usual case: the body is parsed where it lies, without a copy.
        if (found.outOfRange.empty())
            return Json::parse(text.cbegin(), text.cend());
        // The parser refuses a number beyond double range outright. Each such number is given
        // to it as 0, then set to the infinity it stands for, so only that member reads as not
        // finite and the rest of the answer stands.
        std::string rewritten;
        rewritten.reserve(std::size_t(text.size()));
        qsizetype from = 0;
        // Copies the text between the listed numbers and writes 0 for each of them:
        // [1e999,5,-2e999] becomes [0,5,0], with ordinals 0 and 2 listed. `from` is the end of the
        // last token replaced.
        for (const OutOfRange &number : found.outOfRange) {
            rewritten.append(text.constData() + from, std::size_t(number.begin - from));
            rewritten += '0';
            from = number.end;
        }
        rewritten.append(text.constData() + from, std::size_t(text.size() - from));
        std::size_t ordinal = 0;
        // The scan lists the numbers in text order, so a single iterator moving forward is enough.
        auto next = found.outOfRange.cbegin();
        return Json::parse(rewritten, [&](int, Json::parse_event_t event, Json &value) {
            if (event == Json::parse_event_t::value && value.is_number()) {
                if (next != found.outOfRange.cend() && next->ordinal == ordinal) {
                    value = next->negative ? -std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::infinity();
                    ++next;
                }
                ++ordinal;
            }
            // Returning false would drop the value from the result.
            return true;
        });
    } catch (const Json::exception &e) {
        error = e.what();
        return std::nullopt;
    }
}

} // namespace

std::string numberText(double value)
{
    // NaN and the infinities must leave here, since to_chars writes them without the 'e' that the
    // code below searches for.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to 0 and loses its sign here, as in JavaScript.
    if (value == 0)
        return "0";

    // Shortest round-trip digits, then laid out by the rules of Number.prototype.toString.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    const std::string scientific(buffer, end);
    std::string sign;
    std::size_t pos = 0;
    if (scientific[0] == '-') {
        sign = "-";
        pos = 1;
    }
    const std::size_t ePos = scientific.find('e');
    // The significant digits without the dot: 123.4 is written 1.234e+02, giving digits 1234,
    // exponent 2 and n = 3.
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i) {
        if (scientific[i] != '.')
            digits += scientific[i];
    }
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // value = 0.digits × 10^n

    std::string out = sign;
    // The layout follows from k and n. 1e20 has n = 21 and gets 20 zeros; 123.4 has k = 4 and n =
    // 3, so the dot goes after three digits; 0.000001 has n = -5 and gets five zeros after "0.";
    // 1e21 (n = 22) and 1e-7 (n = -6) fall through to exponent form, as 1e+21 and 1e-7.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::string compactJson(const Json &value)
{
    std::string out;
    appendValue(out, value);
    return out;
}

QString compactJsonText(const Json &value)
{
    return toQString(compactJson(value));
}

std::optional<Json> parseJson(const QByteArray &text, QString *error)
{
    // Collects the message of each attempt, so that the caller's *error stays untouched when the
    // second attempt succeeds.
    std::string message;
    if (auto parsed = parseOnce(text, message))
        return parsed;
    const QByteArray decoded = QString::fromUtf8(text).toUtf8();
    // Equal bytes mean the text was valid UTF-8 already, and a second parse would only fail the
    // same way. When both attempts fail, the message is that of the second.
    if (decoded != text) {
        if (auto parsed = parseOnce(decoded, message))
            return parsed;
    }
    if (error)
        *error = toQString(message);
    return std::nullopt;
}

QString toQString(const std::string &utf8)
{
    // The size is passed along, so a NUL character inside the text does not cut it short.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toUtf8String(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace veltroa::service
