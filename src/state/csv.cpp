// SPDX-License-Identifier: Apache-2.0
#include "state/csv.h"

#include <QLocale>
#include <QStringDecoder>

#include <cmath>

namespace veltroa::state::csv {

namespace {

// Shared by guard() and unguard(): a character added here is both prefixed on writing and stripped
// on reading, so the two stay inverse.
bool formulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

bool needsQuotes(const QString &text)
{
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    // Leading or trailing blanks survive readers that trim unquoted fields.
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// Inner quotes are doubled, so a"b becomes "a""b", which the quote handling in read() turns back
// into a"b.
QString quoted(const QString &text)
{
    if (!needsQuotes(text))
        return text;
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

QString plural(qsizetype count, const char *one, const char *many)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count) + u' '
        + QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

// Walks the text once, character by character, and stops at the first error. The first record with
// text becomes the header; later records are not checked against its width, so they may be shorter
// or longer.
std::variant<Table, ReadError> read(const QByteArray &bytes, const Limits &limits)
{
    if (bytes.size() > limits.maxBytes) {
        return ReadError{u"The file is larger than " + plural(limits.maxBytes / 1024, "KiB", "KiB")
                         + u"; split it into smaller files."};
    }
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    // With one byte order mark already cut off, a second one stays in the text as a character.
    // Stateless makes a sequence cut short at the end count as an error instead of waiting for
    // more input.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion runs when the QString is built, so hasError() means something only after this
    // line.
    const QString text = decoder(body);
    if (decoder.hasError()) {
        return ReadError{
            QStringLiteral("The file is not UTF-8 text. Save it as \u201cCSV UTF-8\u201d and choose it again.")};
    }

    Table table;
    QStringList record;
    QString field;
    int line = 1;
    int recordLine = 1;
    bool haveHeader = false;
    bool recordHasText = false;
    // Whether the field being read began with a quote, and whether that quote has closed.
    bool inQuotes = false;
    bool wasQuoted = false;
    int quoteLine = 0;

    const auto endField = [&]() -> std::optional<ReadError> {
        if (record.size() >= kMaxFields) {
            return ReadError{u"Line " + QString::number(recordLine) + u" has more than "
                             + plural(kMaxFields, "field", "fields") + u'.'};
        }
        // An explicit "" counts as text, while the empty fields of a line such as ,, do not;
        // endRecord() drops a record without any text.
        if (!field.isEmpty() || wasQuoted)
            recordHasText = true;
        record.append(field);
        field.clear();
        wasQuoted = false;
        return std::nullopt;
    };
    const auto endRecord = [&]() -> std::optional<ReadError> {
        if (auto error = endField())
            return error;
        if (recordHasText) {
            if (!haveHeader) {
                table.header = record;
                haveHeader = true;
            } else {
                // The header is not counted: with maxRecords at 2, a header and two records pass
                // and a third record fails.
                if (table.records.size() >= limits.maxRecords) {
                    return ReadError{u"The file has more than " + plural(limits.maxRecords, "row", "rows")
                                     + u"; split it into smaller files."};
                }
                table.records.append(record);
                // Kept in step with records: lines[i] is the line on which records[i] begins,
                // which skipped lines and line breaks inside quotes make impossible to derive from
                // i.
                table.lines.append(recordLine);
            }
        }
        record.clear();
        recordHasText = false;
        return std::nullopt;
    };

    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < size && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // A CRLF inside quotes counts as one line, at its \n, though both characters stay
                // in the field.
                if (c == u'\n' || (c == u'\r' && !(i + 1 < size && text[i + 1] == u'\n')))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u',') {
            if (auto error = endField())
                return *error;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            if (auto error = endRecord())
                return *error;
            ++line;
            recordLine = line;
        } else if (c == u'"') {
            // wasQuoted stays set until endField(), so after the closing quote only a comma, a
            // line break or the end of the text is accepted; even a blank is refused.
            if (wasQuoted) {
                return ReadError{u"Line " + QString::number(line)
                                 + u": a quoted field is followed by more text before the next comma."};
            }
            if (!field.isEmpty()) {
                // A quote inside an unquoted field is kept as written, as most writers expect.
                field += c;
                continue;
            }
            inQuotes = true;
            wasQuoted = true;
            quoteLine = line;
        } else {
            if (wasQuoted) {
                return ReadError{u"Line " + QString::number(line)
                                 + u": a quoted field is followed by more text before the next comma."};
            }
            field += c;
        }
    }
    if (inQuotes) {
        return ReadError{u"The quoted field that begins on line " + QString::number(quoteLine) + u" is never closed."};
    }
    // Takes in a last record without a line break. For "a," the field is empty but record holds
    // one entry, so the empty second field is still added; after a final line break nothing is
    // pending.
    if (!field.isEmpty() || wasQuoted || !record.isEmpty()) {
        if (auto error = endRecord())
            return *error;
    }
    if (!haveHeader)
        return ReadError{QStringLiteral("The file is empty.")};
    return table;
}

// A leading apostrophe is prefixed too, so that unguard() can tell it from an added one: '=x is
// written as ''=x and comes back as '=x.
QString guard(const QString &text)
{
    if (!text.isEmpty() && (formulaStart(text.front()) || text.front() == u'\''))
        return u'\'' + text;
    return text;
}

// An apostrophe before any other character is left alone, so 'abc stays as it is. The size check
// keeps text[1] in range for a lone apostrophe.
QString unguard(const QString &text)
{
    if (text.size() >= 2 && text.front() == u'\'' && (formulaStart(text[1]) || text[1] == u'\''))
        return text.mid(1);
    return text;
}

QByteArray write(const QStringList &header, const QList<QList<Field>> &records)
{
    QString out;
    const auto line = [&out](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += u',';
            out += quoted(fields[i]);
        }
        out += QStringLiteral("\r\n");
    };
    QStringList fields;
    // Guarding comes before quoting, so the apostrophe lands inside the quotes: =a,b is written as
    // "'=a,b".
    for (const QString &name : header)
        fields.append(guard(name));
    line(fields);
    for (const QList<Field> &record : records) {
        fields.clear();
        // Number fields skip the guard, since the minus of -5 would otherwise turn it into the
        // text '-5.
        for (const Field &field : record)
            fields.append(field.number ? field.text : guard(field.text));
        line(fields);
    }
    return out.toUtf8();
}

// Gives the shortest digits that read back as the same double, with a point whatever the locale;
// an absent, infinite or NaN value becomes an empty field.
QString numberText(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return {};
    return QString::number(*value, 'g', QLocale::FloatingPointShortest);
}

} // namespace veltroa::state::csv
