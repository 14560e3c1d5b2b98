// SPDX-License-Identifier: Apache-2.0
#include "state/csv_import.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <cmath>

namespace veltroa::state {

namespace {

// Letters and digits only, lower case: "Cost / share" → "costshare".
QString headKey(const QString &head)
{
    // A head without a letter or digit gives an empty key. No name in fieldOfHead is empty, so
    // mapColumns lists such a column as ignored.
    QString key;
    for (const QChar c : csv::unguard(head)) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

// Each name must be written as headKey leaves it, in lower case without blanks or punctuation, or
// it can never match: "Cost per share" is looked up as "costpershare". Several names may lead to
// one field; mapColumns settles which column gets it.
std::optional<ImportField> fieldOfHead(const QString &head)
{
    static const QHash<QString, ImportField> names{
        {QStringLiteral("symbol"), ImportField::Symbol},
        {QStringLiteral("ticker"), ImportField::Symbol},
        {QStringLiteral("sym"), ImportField::Symbol},
        {QStringLiteral("shares"), ImportField::Shares},
        {QStringLiteral("quantity"), ImportField::Shares},
        {QStringLiteral("qty"), ImportField::Shares},
        {QStringLiteral("costbasis"), ImportField::CostBasis},
        {QStringLiteral("cost"), ImportField::CostBasis},
        {QStringLiteral("costshare"), ImportField::CostBasis},
        {QStringLiteral("costpershare"), ImportField::CostBasis},
        {QStringLiteral("purchasedate"), ImportField::PurchaseDate},
        {QStringLiteral("purchased"), ImportField::PurchaseDate},
        {QStringLiteral("purchasedat"), ImportField::PurchaseDate},
        {QStringLiteral("date"), ImportField::PurchaseDate},
        {QStringLiteral("notes"), ImportField::Notes},
        {QStringLiteral("note"), ImportField::Notes},
    };
    const auto found = names.constFind(headKey(head));
    if (found == names.constEnd())
        return std::nullopt;
    return *found;
}

// A watchlist takes the symbol alone, so a "Shares" head in a watchlist file is reported as
// ignored instead of being mapped.
bool usedBy(ImportField field, ImportKind kind)
{
    return kind == ImportKind::Holdings || field == ImportField::Symbol;
}

// Purchase date and notes are optional for holdings: planHoldingsImport puts today for a missing
// date and leaves missing notes empty.
bool neededBy(ImportField field, ImportKind kind)
{
    if (kind == ImportKind::Watchlist)
        return field == ImportField::Symbol;
    return field == ImportField::Symbol || field == ImportField::Shares || field == ImportField::CostBasis;
}

QString cellOf(const QStringList &record, int column)
{
    // The column is -1 for an unmapped field, and a record may be shorter than the header. Both
    // read as empty text, so callers handle them just like a blank cell.
    if (column < 0 || column >= record.size())
        return {};
    // The apostrophe goes before the blanks do: a tab that stood behind it is then at the start of
    // the text and is trimmed too.
    return csv::unguard(record[column]).trimmed();
}

QString quotedText(const QString &text)
{
    // Keeps messages short: a cell of 30 characters shows its first 24 and an ellipsis, one of 24
    // is shown whole.
    constexpr qsizetype kShown = 24;
    return u'\u201c' + (text.size() > kShown ? text.left(kShown) + u'\u2026' : text) + u'\u201d';
}

// A plain decimal: sign, point and exponent allowed, nothing else (no thousands separators).
std::optional<double> readNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString symbolProblem(const QString &symbol)
{
    constexpr qsizetype kMaxSymbol = 32;
    // The answer is the first problem found, or empty text for a symbol that will do. Callers test
    // for empty text, so a new check must return words.
    if (symbol.isEmpty())
        return QStringLiteral("Symbol is missing");
    if (symbol.size() > kMaxSymbol)
        return QStringLiteral("Symbol is too long");
    // cellOf has trimmed the ends already, so what is found here lies inside the symbol, as in
    // "BRK B".
    for (const QChar c : symbol) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return u"Symbol " + quotedText(symbol) + u" has a blank in it";
    }
    return {};
}

// Every member a row sets: two lots that differ only in their note are two lots.
QString holdingKey(const QString &symbol, double shares, double cost, std::optional<QDate> date, const QString &notes)
{
    // Numbers go in through numberText, so "10" and "10.0" in a file give the same key. A missing
    // date leaves its part empty, which makes the keys of a dated and an undated lot differ;
    // planHoldingsImport looks up both forms for that reason.
    return symbol + u'|' + csv::numberText(shares) + u'|' + csv::numberText(cost) + u'|'
        + (date ? date->toString(Qt::ISODate) : QString()) + u'|' + notes;
}

} // namespace

QString importFieldName(ImportField field)
{
    switch (field) {
    case ImportField::Symbol:
        return QStringLiteral("Symbol");
    case ImportField::Shares:
        return QStringLiteral("Shares");
    case ImportField::CostBasis:
        return QStringLiteral("Cost basis");
    case ImportField::PurchaseDate:
        return QStringLiteral("Purchase date");
    case ImportField::Notes:
        return QStringLiteral("Notes");
    }
    // Reached only by a value outside the enumerators. A new field needs a case above, a higher
    // kImportFieldCount and one more -1 in ColumnMapping::columns.
    return {};
}

ColumnMapping mapColumns(const QStringList &header, ImportKind kind)
{
    ColumnMapping mapping;
    for (int i = 0; i < header.size(); ++i) {
        const std::optional<ImportField> field = fieldOfHead(header[i]);
        // The test for a negative column lets the first match win: with the heads "Qty, Shares",
        // column 0 holds the shares and "Shares" goes to the ignored heads.
        if (field && usedBy(*field, kind) && mapping.columns[int(*field)] < 0)
            mapping.columns[int(*field)] = i;
        else
            mapping.ignored.append(header[i]);
    }
    // Casting the index to ImportField relies on the enumerators counting up from 0 without gaps.
    // The missing fields come out in that order, whatever the order of the columns.
    for (int f = 0; f < kImportFieldCount; ++f) {
        if (mapping.columns[f] < 0 && neededBy(ImportField(f), kind))
            mapping.missing.append(ImportField(f));
    }
    return mapping;
}

QString missingColumnsText(const ColumnMapping &mapping, const QStringList &header)
{
    QStringList names;
    for (const ImportField field : mapping.missing)
        names.append(u'\u201c' + importFieldName(field) + u'\u201d');
    // Meant for a mapping with something missing. Two missing fields read: The file has no
    // “Shares”, “Cost basis” columns.
    QString text = u"The file has no " + names.join(QStringLiteral(", "));
    text += names.size() == 1 ? QStringLiteral(" column") : QStringLiteral(" columns");
    QStringList heads;
    for (const QString &head : header) {
        if (!head.trimmed().isEmpty())
            heads.append(head.trimmed());
    }
    // With a header of blank heads there is nothing to list, so the sentence ends without the
    // parenthesis.
    if (heads.isEmpty())
        return text + u'.';
    return text + u" (its columns: " + heads.join(QStringLiteral(", ")) + u").";
}

ImportPlan planHoldingsImport(const csv::Table &table, const QList<service::Holding> &existing, QDate today)
{
    ImportPlan plan;
    plan.mapping = mapColumns(table.header, ImportKind::Holdings);
    // The caller tells this case from a file without records by mapping.missing, as rows is empty
    // in both.
    if (!plan.mapping.missing.isEmpty())
        return plan;

    // A holding already there matches on its date only when the service gave one.
    QSet<QString> held;
    // Existing holdings are brought to the form the rows get below: symbol trimmed and
    // upper-cased, notes trimmed. Without that, equal lots would have different keys. A date that
    // cannot be read counts as none.
    for (const service::Holding &holding : existing) {
        const std::optional<QDate> date = holding.purchasedAt ? readPurchaseDate(*holding.purchasedAt) : std::nullopt;
        const QString symbol = holding.symbol.trimmed().toUpper();
        const double shares = holding.shares.value_or(0);
        const double cost = holding.costBasis.value_or(0);
        const QString notes = holding.notes.value_or(QString()).trimmed();
        held.insert(holdingKey(symbol, shares, cost, date, notes));
    }
    QHash<QString, int> seen;

    const ColumnMapping &map = plan.mapping;
    plan.rows.reserve(table.records.size());
    for (qsizetype r = 0; r < table.records.size(); ++r) {
        const QStringList &record = table.records[r];
        ImportRow row;
        row.line = table.lines.value(r);
        row.symbol = cellOf(record, map.column(ImportField::Symbol)).toUpper();
        if (const QString problem = symbolProblem(row.symbol); !problem.isEmpty())
            row.problems.append(problem);

        const QString shares = cellOf(record, map.column(ImportField::Shares));
        row.shares = readNumber(shares);
        // Blank text also fails readNumber, so it is tested first to get its own message.
        if (shares.isEmpty())
            row.problems.append(QStringLiteral("Shares is missing"));
        else if (!row.shares)
            row.problems.append(u"Shares is not a number: " + quotedText(shares));
        else if (*row.shares <= 0)
            row.problems.append(QStringLiteral("Shares must be more than 0"));

        // Unlike shares, a cost of 0 is accepted; only a negative one is a problem.
        const QString cost = cellOf(record, map.column(ImportField::CostBasis));
        row.costBasis = readNumber(cost);
        if (cost.isEmpty())
            row.problems.append(QStringLiteral("Cost basis is missing"));
        else if (!row.costBasis)
            row.problems.append(u"Cost basis is not a number: " + quotedText(cost));
        else if (*row.costBasis < 0)
            row.problems.append(QStringLiteral("Cost basis must be 0 or more"));

        const QString date = cellOf(record, map.column(ImportField::PurchaseDate));
        // Only a blank cell or an absent column stands for today. Text that is no date becomes a
        // problem, so a mistyped date does not silently turn into today.
        if (date.isEmpty()) {
            row.purchased = today;
        } else if (const std::optional<QDate> read = readPurchaseDate(date)) {
            row.purchased = *read;
        } else {
            row.problems.append(u"Purchase date is not a date: " + quotedText(date) + u" (write it as 2024-03-15)");
        }
        row.notes = cellOf(record, map.column(ImportField::Notes));

        // A row without problems has both numbers set, which makes the dereferences below valid.
        // Rows with problems are neither looked up nor remembered as earlier rows.
        if (row.addable()) {
            const QString key = holdingKey(row.symbol, *row.shares, *row.costBasis, row.purchased, row.notes);
            // The first lookup finds a holding with the same date, the second one stored without a
            // date. So an undated lot of 10 shares at 150 matches a row dated 2024-03-15, if
            // symbol and notes agree.
            if (held.contains(key)
                || held.contains(holdingKey(row.symbol, *row.shares, *row.costBasis, std::nullopt, row.notes)))
                row.duplicate = QStringLiteral("Already in the portfolio");
            else if (const auto earlier = seen.constFind(key); earlier != seen.constEnd())
                row.duplicate = u"Duplicate of line " + QString::number(*earlier);
            else
                seen.insert(key, row.line);
        }
        // Rows with problems and duplicates are kept in the plan too, so it has one row for each
        // record, in file order.
        plan.rows.append(std::move(row));
    }
    return plan;
}

ImportPlan planWatchlistImport(const csv::Table &table, const QStringList &existing)
{
    ImportPlan plan;
    plan.mapping = mapColumns(table.header, ImportKind::Watchlist);
    if (!plan.mapping.missing.isEmpty())
        return plan;
    QSet<QString> watched;
    // Put in the same form as the rows' symbols, or a difference in case or outer blanks would
    // hide a match.
    for (const QString &symbol : existing)
        watched.insert(symbol.trimmed().toUpper());
    QHash<QString, int> seen;
    plan.rows.reserve(table.records.size());
    for (qsizetype r = 0; r < table.records.size(); ++r) {
        ImportRow row;
        row.line = table.lines.value(r);
        row.symbol = cellOf(table.records[r], plan.mapping.column(ImportField::Symbol)).toUpper();
        // The order matters: a bad symbol is not checked for repeats, and one already watched is
        // reported as such even when the file repeats it.
        if (const QString problem = symbolProblem(row.symbol); !problem.isEmpty()) {
            row.problems.append(problem);
        } else if (watched.contains(row.symbol)) {
            row.duplicate = QStringLiteral("Already on the watchlist");
        } else if (const auto earlier = seen.constFind(row.symbol); earlier != seen.constEnd()) {
            row.duplicate = u"Duplicate of line " + QString::number(*earlier);
        } else {
            seen.insert(row.symbol, row.line);
        }
        plan.rows.append(std::move(row));
    }
    return plan;
}

service::NewHolding newHolding(const ImportRow &row)
{
    service::NewHolding holding;
    holding.symbol = row.symbol;
    holding.shares = row.shares.value_or(0);
    holding.costBasis = row.costBasis.value_or(0);
    holding.purchasedAt = purchaseTimestamp(row.purchased);
    // Blank notes leave the member as NewHolding sets it up, instead of setting it to empty text.
    if (!row.notes.isEmpty())
        holding.notes = row.notes;
    return holding;
}

QString purchaseTimestamp(QDate date)
{
    // Built in UTC so that no time zone shifts the day; readPurchaseDate gives back the same date.
    return QDateTime(date, QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs);
}

std::optional<QDate> readPurchaseDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Ten characters is the length of "2024-03-15". A plain date is taken as it stands: read as a
    // QDateTime it would mean local midnight, which east of Greenwich is still the day before in
    // UTC.
    if (trimmed.size() == 10) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (date.isValid())
            return date;
        return std::nullopt;
    }
    const QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // An offset can move the day: "2024-03-15T23:30:00-05:00" is 04:30 UTC on the 16th, so that is
    // the date returned.
    return time.toUTC().date();
}

} // namespace veltroa::state
