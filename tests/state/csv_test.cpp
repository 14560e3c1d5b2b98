// SPDX-License-Identifier: Apache-2.0
#include "state/csv.h"
#include "state/csv_import.h"

#include <gtest/gtest.h>

#include <variant>

// Failures show the texts, not their bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace veltroa::state {
namespace {

// Fixed date passed to the planner as today, so the results don't hang on the clock. Rows from
// files with no purchase date column come out with it, which is why 2026-03-05 stands in most
// expected texts.
const QDate kToday(2026, 3, 5);

// A row as the test compares it: symbol, shares, cost, date, notes, then problems and duplicate.
QString summary(const ImportRow &row)
{
    // A number or date the import couldn't read prints as nothing, so its place between the bars
    // stays empty: ",abc,-1,31/02/2024" gives "||-1||" before its problems.
    QStringList parts{row.symbol, csv::numberText(row.shares), csv::numberText(row.costBasis),
                      row.purchased.toString(Qt::ISODate), row.notes};
    QString text = parts.join(u'|');
    // Both marks appear only when there is something to say, so an expected text without " !" or "
    // ~" also asserts that the row has no problem and no duplicate.
    if (!row.problems.isEmpty())
        text += u" !" + row.problems.join(QStringLiteral("; "));
    if (!row.duplicate.isEmpty())
        text += u" ~" + row.duplicate;
    return text;
}

// One file and its outcome. A non-empty error selects the refusal branch, and rows is then not
// looked at.
struct HostileCase
{
    const char *name;
    // Built from a plain literal, so it ends at the first NUL; a case with a NUL inside would need
    // an explicit length.
    QByteArray bytes;
    // Part of the refusal's text, or empty when the file reads.
    const char *error;
    // One summary() text per row, in file order.
    QStringList rows;
};

// Header plus count data rows, SYM0 up to SYM(count - 1). The symbols all differ, so no row picks
// up a duplicate mark.
QByteArray manyRows(qsizetype count)
{
    QByteArray bytes = "Symbol,Shares,Cost basis\r\n";
    for (qsizetype i = 0; i < count; ++i)
        bytes += "SYM" + QByteArray::number(i) + ",1,2\r\n";
    return bytes;
}

// Runs reading and planning as one step and gives either the row texts or the refusal's text. A
// refusal can come from the reader or from missing columns. The list of existing holdings is
// empty, so a duplicate here can only be of another row in the same file.
std::variant<QStringList, QString> importHoldings(const QByteArray &bytes)
{
    auto read = csv::read(bytes);
    if (auto *error = std::get_if<csv::ReadError>(&read))
        return error->message;
    // The error case has returned above, so the table must be there. It is a reference into read,
    // which has to outlive it.
    const csv::Table &table = std::get<csv::Table>(read);
    const ImportPlan plan = planHoldingsImport(table, {}, kToday);
    // Checked before the rows, since missing columns refuse the whole file, unlike a bad cell,
    // which only adds a problem to its row.
    if (!plan.mapping.missing.isEmpty())
        return missingColumnsText(plan.mapping, table.header);
    QStringList rows;
    for (const ImportRow &row : plan.rows)
        rows.append(summary(row));
    return rows;
}

TEST(CsvImport, HostileAndOddFiles)
{
    const HostileCase cases[] = {
        {"quotes, commas and line breaks inside quoted fields",
         "Symbol,Shares,Cost basis,Notes\n"
         "AAPL,10,150,\"Lot \"\"A\"\", long\"\n"
         "MSFT,1,2,\"two\r\nlines\"\n",
         "",
         {u"AAPL|10|150|2026-03-05|Lot \"A\", long"_qs, u"MSFT|1|2|2026-03-05|two\r\nlines"_qs}},
        {"a byte order mark and CRLF, heads in another case and order",
         "\xEF\xBB\xBFnotes,COST BASIS,symbol,Purchase Date,shares\r\nx,1.5,aapl ,2024-03-15,2\r\n",
         "",
         {u"AAPL|2|1.5|2024-03-15|x"_qs}},
        {"lines ended by a lone carriage return",
         "Symbol,Shares,Cost basis\rAAPL,1,2\rMSFT,3,4\r",
         "",
         {u"AAPL|1|2|2026-03-05|"_qs, u"MSFT|3|4|2026-03-05|"_qs}},
        {"extra and repeated columns are left out",
         "Symbol,Price,Shares,Cost,Symbol,Market value\nNVDA,999,3,4,TSLA,1\n",
         "",
         {u"NVDA|3|4|2026-03-05|"_qs}},
        {"a record shorter or longer than the header",
         "Symbol,Shares,Cost basis\nAAPL,1\nMSFT,1,2,3,4\n",
         "",
         {u"AAPL|1||2026-03-05| !Cost basis is missing"_qs, u"MSFT|1|2|2026-03-05|"_qs}},
        {"blank lines and a file without a final line break",
         "Symbol,Shares,Cost basis\n\n\r\nAAPL,1,2\n\nMSFT,3,4",
         "",
         {u"AAPL|1|2|2026-03-05|"_qs, u"MSFT|3|4|2026-03-05|"_qs}},
        {"each row's problems in words",
         "Symbol,Shares,Cost basis,Purchase date\n"
         ",abc,-1,31/02/2024\n"
         "AA PL,0,1e999,2024-02-30\n"
         "IBM,\"1,000\",2,2024-02-29T00:00:00.000Z\n",
         "",
         {u"||-1||"
          u" !Symbol is missing; Shares is not a number: “abc”; Cost basis must be 0 or more;"
          u" Purchase date is not a date: “31/02/2024” (write it as 2024-03-15)"_qs,
          u"AA PL|0||| !Symbol “AA PL” has a blank in it; Shares must be more than 0;"
          u" Cost basis is not a number: “1e999”; Purchase date is not a date: “2024-02-30” (write it as 2024-03-15)"_qs,
          u"IBM||2|2024-02-29| !Shares is not a number: “1,000”"_qs}},
        {"a repeated row is a duplicate of the first",
         "Symbol,Shares,Cost basis\nAAPL,1,2\naapl,1,2.0\nAAPL,1,3\n",
         "",
         {u"AAPL|1|2|2026-03-05|"_qs, u"AAPL|1|2|2026-03-05| ~Duplicate of line 2"_qs, u"AAPL|1|3|2026-03-05|"_qs}},
        {"a guarded formula reads back as written, an unguarded one stays text",
         "Symbol,Shares,Cost basis,Notes\nAAPL,-5,1,'=HYPERLINK(\"x\")\nMSFT,2,1,=1+1\n",
         "",
         {u"AAPL|-5|1|2026-03-05|=HYPERLINK(\"x\") !Shares must be more than 0"_qs, u"MSFT|2|1|2026-03-05|=1+1"_qs}},
        {"missing columns are named, with the columns there are",
         "Sym,Qty\nAAPL,1\n",
         "The file has no “Cost basis” column (its columns: Sym, Qty).",
         {}},
        {"no column of use at all", "a,b\n1,2\n", "The file has no “Symbol”, “Shares”, “Cost basis” columns", {}},
        {"Latin-1 text is refused", "Symbol,Shares,Cost basis,Notes\nAAPL,1,2,caf\xE9\n", "not UTF-8", {}},
        {"an unclosed quote is refused with its line",
         "Symbol,Shares,Cost basis\nAAPL,1,2\nMSFT,\"1,2\n",
         "begins on line 3 is never closed",
         {}},
        {"text after a closing quote is refused",
         "Symbol,Shares,Cost basis\n\"AAPL\"x,1,2\n",
         "Line 2: a quoted field",
         {}},
        {"an empty file", "", "The file is empty.", {}},
        {"only a byte order mark and blank lines", "\xEF\xBB\xBF\r\n\r\n", "The file is empty.", {}},
    };
    for (const HostileCase &c : cases) {
        // Names the case in a failure, as all of them share the same assertions.
        SCOPED_TRACE(c.name);
        const auto result = importHoldings(c.bytes);
        // Looks at the first character: "" starts with the terminator and so means the file must
        // read.
        if (*c.error) {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            // Only part of the message has to match. The expected part is decoded as UTF-8 because
            // it can hold curly quotes.
            EXPECT_TRUE(std::get<QString>(result).contains(QString::fromUtf8(c.error)))
                << std::get<QString>(result).toStdString();
        } else {
            // The streamed text is evaluated only when the assertion fails, and then the variant
            // holds the refusal, so std::get finds it. A failed ASSERT leaves the whole test,
            // skipping the later cases.
            ASSERT_TRUE(std::holds_alternative<QStringList>(result)) << std::get<QString>(result).toStdString();
            EXPECT_EQ(std::get<QStringList>(result), c.rows);
        }
    }
}

TEST(CsvImport, RowAndSizeLimits)
{
    // The most rows read in full, one more refused whole.
    const auto atLimit = importHoldings(manyRows(csv::kMaxRecords));
    ASSERT_TRUE(std::holds_alternative<QStringList>(atLimit));
    EXPECT_EQ(std::get<QStringList>(atLimit).size(), csv::kMaxRecords);
    // Counting starts at 0, so SYM9999 is row 10,000 and shows the end of the file wasn't cut off.
    EXPECT_EQ(std::get<QStringList>(atLimit).back(), u"SYM9999|1|2|2026-03-05|"_qs);
    const auto beyond = importHoldings(manyRows(csv::kMaxRecords + 1));
    ASSERT_TRUE(std::holds_alternative<QString>(beyond));
    EXPECT_EQ(std::get<QString>(beyond), u"The file has more than 10,000 rows; split it into smaller files."_qs);

    // Bytes: a file of exactly the limit reads, one byte more does not.
    QByteArray bytes = "Symbol,Shares,Cost basis,Notes\nAAPL,1,2,";
    // Pads the note so that the prefix, the filler and the final line break add up to the limit.
    // The prefix is 40 bytes, so for 4,096 KiB (4,194,304 bytes) the filler is 4,194,263 bytes.
    bytes += QByteArray(csv::kMaxFileBytes - bytes.size() - 1, 'n') + '\n';
    // Stops here if the padding is off, as the two checks below mean something only exactly at the
    // edge.
    ASSERT_EQ(bytes.size(), csv::kMaxFileBytes);
    EXPECT_TRUE(std::holds_alternative<csv::Table>(csv::read(bytes)));
    // The extra byte is just a blank line, which adds no record, so only the size can cause the
    // refusal.
    bytes += '\n';
    const auto tooBig = csv::read(bytes);
    ASSERT_TRUE(std::holds_alternative<csv::ReadError>(tooBig));
    EXPECT_EQ(std::get<csv::ReadError>(tooBig).message,
              u"The file is larger than 4,096 KiB; split it into smaller files."_qs);

    // Fields in one record.
    QByteArray wide = "Symbol";
    // Starts at 1 because "Symbol" is already the first field; the loop brings the header to
    // exactly kMaxFields.
    for (qsizetype i = 1; i < csv::kMaxFields; ++i)
        wide += ",c";
    EXPECT_TRUE(std::holds_alternative<csv::Table>(csv::read(wide + '\n')));
    // wide itself was not changed by the check above, so this adds one field to the same header:
    // 257 against a limit of 256.
    const auto tooWide = csv::read(wide + ",c\n");
    ASSERT_TRUE(std::holds_alternative<csv::ReadError>(tooWide));
    EXPECT_EQ(std::get<csv::ReadError>(tooWide).message, u"Line 1 has more than 256 fields."_qs);
}

TEST(Csv, FormulaLikeCellsAreWrittenSafely)
{
    // written is the exact record on disk, without its line break. The guarding apostrophe goes
    // inside the quotes when a cell needs both, as with "\rx", where a bare carriage return would
    // otherwise end the line. A text that already starts with an apostrophe gets a second one, so
    // its own survives the way back.
    struct Case
    {
        QString text;
        bool number;
        const char *written;
    };
    const Case cases[] = {
        {u"=SUM(A1:A2)"_qs, false, "'=SUM(A1:A2)"},
        {u"+1"_qs, false, "'+1"},
        {u"-2"_qs, false, "'-2"},
        {u"@cmd"_qs, false, "'@cmd"},
        {u"\tx"_qs, false, "'\tx"},
        {u"\rx"_qs, false, "\"'\rx\""},
        {u"=HYPERLINK(\"http://e.test\",\"a,b\")"_qs, false, "\"'=HYPERLINK(\"\"http://e.test\"\",\"\"a,b\"\")\""},
        {u"'quoted"_qs, false, "''quoted"},
        {u"a=b"_qs, false, "a=b"},
        // Numbers stay numbers, so a spreadsheet still sums them.
        {u"-5"_qs, true, "-5"},
        {u"1e-07"_qs, true, "1e-07"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        // One header cell and one record with one field; the innermost braces are the field's text
        // and number flag.
        const QByteArray bytes = csv::write({u"h"_qs}, {{{c.text, c.number}}});
        EXPECT_EQ(bytes, QByteArray("h\r\n") + c.written + "\r\n");
        const auto read = csv::read(bytes);
        ASSERT_TRUE(std::holds_alternative<csv::Table>(read));
        const csv::Table &table = std::get<csv::Table>(read);
        ASSERT_EQ(table.records.size(), 1);
        // Closes the loop: whatever was added on writing must come off again, and cells written
        // without a guard, such as "-5" or "a=b", must pass through unchanged.
        EXPECT_EQ(csv::unguard(table.records[0].value(0)), c.text);
    }
}

TEST(Csv, WriteReadsBackExactly)
{
    const QStringList header{u"Symbol"_qs, u"Notes"_qs, u" padded "_qs};
    const QList<QList<csv::Field>> records{
        {{u"AAPL"_qs}, {u"comma, \"quote\"\nnew line\r\nCRLF"_qs}, {u"  "_qs}},
        {{u"Ω"_qs}, {QString()}, {u"日本語"_qs}},
    };
    const QByteArray bytes = csv::write(header, records);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const auto read = csv::read(bytes);
    ASSERT_TRUE(std::holds_alternative<csv::Table>(read));
    const csv::Table &table = std::get<csv::Table>(read);
    EXPECT_EQ(table.header, header);
    // Must hold before the loop below indexes the records.
    ASSERT_EQ(table.records.size(), 2);
    for (int r = 0; r < 2; ++r) {
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(table.records[r][f], records[r][f].text);
    }
    // The second record begins after the two line breaks inside the first.
    EXPECT_EQ(table.lines, (QList<int>{2, 5}));
}

TEST(CsvImport, DuplicatesOfWhatIsThere)
{
    service::Holding held;
    held.symbol = u"AAPL"_qs;
    held.shares = 10;
    held.costBasis = 150;
    held.purchasedAt = u"2024-03-15T00:00:00.000Z"_qs;
    // Copied with the same 10 shares at 150, so only the symbol and the missing date set it apart.
    service::Holding undated = held;
    undated.symbol = u"MSFT"_qs;
    undated.purchasedAt.reset();
    // Against held, the first row matches fully, the second differs by a day and the third by its
    // note. The MSFT row's 2001 date is arbitrary, as undated has none to compare.
    const auto read = csv::read("Symbol,Shares,Cost basis,Purchase date,Notes\n"
                                "AAPL,10,150,2024-03-15,\nAAPL,10,150,2024-03-16,\nAAPL,10,150,2024-03-15,lot 2\n"
                                "MSFT,10,150,2001-01-01,\n");
    const ImportPlan plan = planHoldingsImport(std::get<csv::Table>(read), {held, undated}, kToday);
    QStringList duplicates;
    for (const ImportRow &row : plan.rows) {
        // A duplicate is no problem: the row can still be added, it just isn't kept unless chosen.
        EXPECT_TRUE(row.addable());
        EXPECT_EQ(row.keptByDefault(), row.duplicate.isEmpty());
        duplicates.append(row.duplicate);
    }
    // Another date or another note is another lot; a holding stored without a date matches any.
    EXPECT_EQ(duplicates, (QStringList{u"Already in the portfolio"_qs, {}, {}, u"Already in the portfolio"_qs}));

    // "Ticker" serves as the symbol column. The last line is a quoted empty field, so unlike a
    // blank line it counts as a record and is reported as missing its symbol.
    const auto list = csv::read("Ticker\nmsft\nAAPL\nMSFT\n\"\"\n");
    // The existing entry is in lower case on purpose: it must still match the file's "AAPL".
    const ImportPlan watch = planWatchlistImport(std::get<csv::Table>(list), {u"aapl"_qs});
    QStringList rows;
    for (const ImportRow &row : watch.rows)
        rows.append(row.symbol + u' ' + row.duplicate + row.problems.join(u';'));
    EXPECT_EQ(rows,
              (QStringList{u"MSFT "_qs, u"AAPL Already on the watchlist"_qs, u"MSFT Duplicate of line 2"_qs,
                           u" Symbol is missing"_qs}));
}

} // namespace
} // namespace veltroa::state
