// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace veltroa::service {

// Member order matters: stored records are written back in the order they were read.
using Json = nlohmann::ordered_json;

// Compact JSON text as JavaScript's JSON.stringify writes it: no white space, numbers in their
// shortest round-trip form (45, 2.5, 1e21, 0.000001, 1e-7), integral doubles without a fraction,
// non-finite numbers as null, invalid UTF-8 in strings replaced by U+FFFD.
std::string compactJson(const Json &value);
QString compactJsonText(const Json &value);

// A number as JavaScript's String(number) writes it.
std::string numberText(double value);

// Answers nested deeper than this are refused: nothing the service sends is that deep, and
// the limit keeps every walk over a parsed value well inside the stack.
inline constexpr int kMaxJsonDepth = 512;

// Parses UTF-8 JSON text. Malformed UTF-8 is decoded with replacement characters, as a browser
// decodes a body, before it is parsed. A number beyond double range reads as an infinity of its
// sign (one such member does not spoil the answer). On failure returns nothing and sets *error.
std::optional<Json> parseJson(const QByteArray &text, QString *error = nullptr);

QString toQString(const std::string &utf8);
std::string toUtf8String(const QString &text);

} // namespace veltroa::service
