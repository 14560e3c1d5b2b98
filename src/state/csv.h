// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// Comma-separated values as RFC 4180 has them: fields in double quotes where they hold a comma, a
// quote or a line break, a quote inside written twice, records ended by CRLF. Bytes in, records or
// a reason out; nothing here touches a file or a widget.
namespace veltroa::state::csv {

// The largest file read, and the most records after the header: a file beyond either is refused
// whole rather than read in part.
inline constexpr qsizetype kMaxFileBytes = 4 * 1024 * 1024;
inline constexpr qsizetype kMaxRecords = 10000;
// The most fields in one record.
inline constexpr qsizetype kMaxFields = 256;

struct Table
{
    QStringList header;
    // Each record as read: it may have fewer or more fields than the header.
    QList<QStringList> records;
    // The line in the file where each record begins (the header is line 1), for messages.
    QList<int> lines;
};

struct ReadError
{
    // What is wrong, in words a user can act on.
    QString message;
};

struct Limits
{
    qsizetype maxBytes = kMaxFileBytes;
    qsizetype maxRecords = kMaxRecords;
};

// Reads UTF-8 text (a leading byte order mark is skipped), lines ended by CRLF, LF or CR. The
// first record is the header; records with no text at all (blank lines) are skipped. Text that is
// not UTF-8 is refused, not guessed at.
std::variant<Table, ReadError> read(const QByteArray &bytes, const Limits &limits = {});

// One field to write. A number is written as it is; text that a spreadsheet would take for a
// formula (it begins with = + - @, a tab or a carriage return) is written behind an apostrophe,
// and so is text that begins with an apostrophe, so that guard() and unguard() are exact inverses.
struct Field
{
    QString text;
    bool number = false;
};

// The field as written: guarded text, quoted where needed.
QString guard(const QString &text);
// Undoes guard() on a field read back: one leading apostrophe goes where guard() would have put it.
QString unguard(const QString &text);

// UTF-8, no byte order mark, every field quoted where RFC 4180 wants it, CRLF after every record.
QByteArray write(const QStringList &header, const QList<QList<Field>> &records);

// A number as written: the shortest decimal that reads back as the same double; none for a value
// that is missing or not finite (written as an empty field).
QString numberText(std::optional<double> value);

} // namespace veltroa::state::csv
