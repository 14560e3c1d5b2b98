// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "state/csv.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What a CSV file would add to the portfolio or the watchlist, row by row, before anything is
// sent: which column holds what, and what is wrong with each row, in words.
namespace veltroa::state {

enum class ImportKind { Holdings, Watchlist };

enum class ImportField { Symbol, Shares, CostBasis, PurchaseDate, Notes };
inline constexpr int kImportFieldCount = 5;

// "Symbol", "Shares", "Cost basis", "Purchase date", "Notes": the export's own column heads.
QString importFieldName(ImportField field);

struct ColumnMapping
{
    // The column of each field, or -1; the first column whose head names the field wins.
    std::array<int, kImportFieldCount> columns{-1, -1, -1, -1, -1};
    // Heads of the columns that name no field, or one already taken, as written.
    QStringList ignored;
    // Fields the kind of import needs that no column holds.
    QList<ImportField> missing;

    int column(ImportField field) const { return columns[int(field)]; }
};

// Heads are matched ignoring case, blanks and punctuation, in any order: "Cost basis",
// "cost_basis" and "COST / SHARE" all name the cost. Holdings need a symbol, shares and cost
// basis; the watchlist a symbol.
ColumnMapping mapColumns(const QStringList &header, ImportKind kind);

struct ImportRow
{
    // Where the row begins in the file.
    int line = 0;
    // Trimmed and upper-cased.
    QString symbol;
    std::optional<double> shares;
    std::optional<double> costBasis;
    // Today (UTC) when the file gives no date.
    QDate purchased;
    QString notes;
    // Why the row cannot be added; empty for a row that can.
    QStringList problems;
    // Set when the row repeats an earlier row or an entry already there in every member (a holding
    // whose date the service did not give matches on the rest): it can still be added,
    // but is not kept unless the user says so.
    QString duplicate;

    bool addable() const { return problems.isEmpty(); }
    bool keptByDefault() const { return problems.isEmpty() && duplicate.isEmpty(); }
};

struct ImportPlan
{
    ColumnMapping mapping;
    // Empty when a needed column is missing: then no row is read.
    QList<ImportRow> rows;
};

// `existing` is what the portfolio holds now, so that a row that repeats a holding says so.
ImportPlan planHoldingsImport(const csv::Table &table, const QList<service::Holding> &existing, QDate today);
// `existing` are the symbols on the watchlist now.
ImportPlan planWatchlistImport(const csv::Table &table, const QStringList &existing);

// "The file has no “Shares” column (its columns: Sym, Qty)."
QString missingColumnsText(const ColumnMapping &mapping, const QStringList &header);

// The row as the service takes it; only for an addable holdings row.
service::NewHolding newHolding(const ImportRow &row);

// A purchase date as the service takes it: midnight UTC, "2024-03-15T00:00:00.000Z".
QString purchaseTimestamp(QDate date);
// The calendar date (UTC) of a stored timestamp or of a plain "2024-03-15"; none for other text.
std::optional<QDate> readPurchaseDate(const QString &text);

} // namespace veltroa::state
