#include "service/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace veltroa::service {

namespace {

void appendString(std::string &out, const std::string &text)
{
    // nlohmann escapes exactly the characters JSON.stringify escapes (quote, backslash and
    // control characters, with lower-case \u00xx); replace() guards against invalid UTF-8.
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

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
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float: {
        const double number = value.get<double>();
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

// True when the text opens more than `limit` arrays or objects at once.
bool nestedDeeperThan(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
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
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<Json> parseOnce(const QByteArray &text, std::string &error)
{
    try {
        return Json::parse(text.cbegin(), text.cend());
    } catch (const Json::exception &e) {
        error = e.what();
        return std::nullopt;
    }
}

} // namespace

std::string numberText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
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
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i) {
        if (scientific[i] != '.')
            digits += scientific[i];
    }
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // value = 0.digits × 10^n

    std::string out = sign;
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
    if (nestedDeeperThan(text, kMaxJsonDepth)) {
        if (error)
            *error = QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth);
        return std::nullopt;
    }
    std::string message;
    if (auto parsed = parseOnce(text, message))
        return parsed;
    const QByteArray decoded = QString::fromUtf8(text).toUtf8();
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
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toUtf8String(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace veltroa::service
