// SPDX-License-Identifier: Apache-2.0
#include "views/common/csv_transfer.h"

#include "service/service_client.h"
#include "ui/controls.h"
#include "ui/format.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/table_view.h"
#include "ui/theme.h"
#include "views/common/instrument_check.h"
#include "views/common/view_context.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <variant>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Moves lists between the application and CSV files: one widget holds the export and import
// buttons, the other previews a file that was read and imports the rows kept. The panel is driven
// by m_stage: start shows the rows and checks their symbols, the answer makes the panel Ready,
// importKept hands the job to the run, and runFinished takes it back for the summary. While the
// stage is Importing the job lives in the run, otherwise in m_job, so readers go through job().
// After a change of stage, showRows comes first and showStage second, because the latter sizes the
// preview from the filled table.
constexpr int kTextPx = 12;
// The preview scrolls inside this height rather than lengthening the page by every row.
constexpr int kPreviewHeight = 360;
// Failures named one by one in the summary; the table shows them all.
constexpr int kNamedFailures = 3;

ui::ButtonLook outlineLook()
{
    ui::ButtonLook look;
    look.border = ThemePalette::color(PaletteRole::BorderStrong);
    look.hoverBorder = ThemePalette::color(PaletteRole::Fg2);
    look.font = ui::captionFont(11, ui::metrics::trackingWider);
    look.padding = {12, 6, 12, 6};
    return look;
}

ui::Button *button(const QString &text, const char *name, QWidget *parent)
{
    auto *made = new ui::Button(text, outlineLook(), parent);
    made->setObjectName(QString::fromUtf8(name));
    return made;
}

QString rowCount(qsizetype count)
{
    return ui::formatNumber(double(count), 0) + (count == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

QString quotedName(const QString &text)
{
    return u'\u201c' + text + u'\u201d';
}

enum class Col { Line, Keep, Symbol, Shares, Cost, Purchased, Notes, Status };

// The order here is the order on the screen, and both the headings and the cells are built from
// it. Line and Keep must stay the first two in both lists: a click on a cell is compared with
// int(Col::Keep), which is 1, and so must be the real position of that column. For later columns
// the two differ: Status is 7 in the enum but at position 3 for a watchlist.
QList<Col> columnsFor(state::ImportKind kind)
{
    if (kind == state::ImportKind::Watchlist)
        return {Col::Line, Col::Keep, Col::Symbol, Col::Status};
    return {Col::Line, Col::Keep, Col::Symbol, Col::Shares, Col::Cost, Col::Purchased, Col::Notes, Col::Status};
}

QList<ui::TableColumn> tableColumns(state::ImportKind kind)
{
    QList<ui::TableColumn> columns;
    for (const Col col : columnsFor(kind)) {
        switch (col) {
        case Col::Line:
            columns.append({QStringLiteral("Line"), true});
            break;
        case Col::Keep:
            columns.append({QStringLiteral("Keep"), false});
            break;
        case Col::Symbol:
            columns.append({QStringLiteral("Symbol"), false, 160});
            break;
        case Col::Shares:
            columns.append({QStringLiteral("Shares"), true});
            break;
        case Col::Cost:
            columns.append({QStringLiteral("Cost / share"), true});
            break;
        case Col::Purchased:
            columns.append({QStringLiteral("Purchased"), false});
            break;
        case Col::Notes:
            columns.append({QStringLiteral("Notes"), false, 200});
            break;
        case Col::Status:
            columns.append({QStringLiteral("Status"), false, 480});
            break;
        }
    }
    return columns;
}

} // namespace

CsvActions::CsvActions(host::FileChooser &files, Export exporting, std::optional<Import> importing, QWidget *parent)
    : QWidget(parent)
    , m_files(files)
    , m_exporting(std::move(exporting))
    , m_importing(std::move(importing))
{
    setObjectName(QStringLiteral("csvActions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_status = ui::plainLabel({}, ui::bodyFont(kTextPx), PaletteRole::Fg2);
    m_status->setObjectName(QStringLiteral("csvStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->hide();
    // The buttons keep to the right edge whether or not a status shows beside them.
    row->addStretch(1);
    row->addWidget(m_status, 1);
    m_export = button(QStringLiteral("Export\u2026"), "exportCsv", this);
    m_export->setAccessibleName(m_exporting.choice.title + u" as CSV");
    connect(m_export, &QAbstractButton::clicked, this, &CsvActions::exportNow);
    row->addWidget(m_export);
    if (m_importing) {
        m_import = button(QStringLiteral("Import\u2026"), "importCsv", this);
        m_import->setAccessibleName(m_importing->choice.title + u" from CSV");
        connect(m_import, &QAbstractButton::clicked, this, &CsvActions::importNow);
        row->addWidget(m_import);
    }
}

QString CsvActions::status() const
{
    // isHidden tells whether the label itself was hidden, whereas isVisible would also be false
    // while the window around it is not shown, and a status already set would then be lost to the
    // caller.
    return m_status->isHidden() ? QString() : m_status->text();
}

void CsvActions::follow(CsvImportPanel *panel)
{
    const auto importing = [this](bool busy) {
        if (m_import)
            m_import->setEnabled(!busy);
    };
    connect(panel, &CsvImportPanel::importingChanged, this, importing);
    // The signal reports changes only, so the present stage is applied once by hand for a panel
    // that is already importing when it is followed.
    importing(panel->stage() == CsvImportPanel::Stage::Importing);
}

void CsvActions::say(const QString &text, bool failed)
{
    m_status->setText(text);
    m_status->setAccessibleName(text);
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, ThemePalette::color(failed ? PaletteRole::Loss : PaletteRole::Fg2));
    m_status->setPalette(palette);
    m_status->setVisible(!text.isEmpty());
}

void CsvActions::exportNow()
{
    m_files.chooseToSave(m_exporting.choice, this, [this](std::optional<QString> path) {
        if (!path)
            return;
        // What is shown when the file is chosen, not when the button was pressed.
        const QByteArray bytes = m_exporting.make();
        if (const std::optional<QString> failure = host::writeFileWhole(*path, bytes))
            return say(*failure, true);
        say(u"Saved " + QFileInfo(*path).fileName(), false);
    });
}

// Runs choose, read and parse in turn, and the first failure ends it with a message on the status
// line. Only a table that was parsed reaches the callback that opens the preview.
void CsvActions::importNow()
{
    m_files.chooseToOpen(m_importing->choice, this, [this](std::optional<QString> path) {
        if (!path)
            return;
        const QString name = QFileInfo(*path).fileName();
        // One byte beyond the limit is read, so the reader itself refuses a file too large.
        auto bytes = host::readFileAtMost(*path, state::csv::kMaxFileBytes);
        if (const QString *failure = std::get_if<QString>(&bytes))
            return say(*failure, true);
        auto read = state::csv::read(std::get<QByteArray>(bytes));
        if (const auto *failure = std::get_if<state::csv::ReadError>(&read))
            return say(name + u": " + failure->message, true);
        // Clears the message of an earlier attempt, which would otherwise stand beside the preview
        // of a good file.
        say({}, false);
        m_importing->read(std::get<state::csv::Table>(read), name);
    });
}

// With shared runs in the context the panel only observes one of them, and an import outlives the
// panel. Without them it makes a run with itself as the parent, so that run is destroyed together
// with the panel.
CsvImportPanel::CsvImportPanel(const ViewContext &context, state::ImportKind kind, QWidget *parent)
    : QWidget(parent)
    , m_service(context.service)
    , m_kind(kind)
    , m_run(context.imports ? &context.imports->of(kind)
                            : new CsvImportRun(context.service, context.store, context.session, kind, this))
{
    setObjectName(QStringLiteral("csvImport"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new ui::Panel;
    outer->addWidget(panel);
    const QString title =
        kind == state::ImportKind::Holdings ? QStringLiteral("Import holdings") : QStringLiteral("Import to watchlist");
    auto *header = new ui::PanelHeader(title);
    m_title = ui::headerNote({});
    m_title->setObjectName(QStringLiteral("importFile"));
    header->addAction(m_title);
    panel->addWidget(header);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(8);
    m_mappingLabel = ui::plainLabel({}, ui::bodyFont(kTextPx), PaletteRole::Fg2);
    m_mappingLabel->setObjectName(QStringLiteral("importMapping"));
    m_mappingLabel->setWordWrap(true);
    column->addWidget(m_mappingLabel);
    m_status = ui::plainLabel({}, ui::bodyFont(kTextPx), PaletteRole::Fg);
    m_status->setObjectName(QStringLiteral("importStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_status);

    m_table = new ui::TableView(tableColumns(kind));
    m_table->setObjectName(QStringLiteral("importTable"));
    m_table->setAccessibleName(QStringLiteral("Rows to import"));
    // Status is the last column for both kinds of import, and it takes the spare width because its
    // messages are the longest text.
    m_table->setColumnStretch(int(columnsFor(kind).size()) - 1, 1);
    connect(m_table, &ui::TableView::actionTriggered, this, [this](int row, int at) {
        if (at == int(Col::Keep))
            setKept(row, !isKept(row));
    });
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_table);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_importButton = button(QStringLiteral("Import"), "importKept", body);
    connect(m_importButton, &QAbstractButton::clicked, this, &CsvImportPanel::importKept);
    buttons->addWidget(m_importButton);
    m_stopButton = button(QStringLiteral("Stop"), "stopImport", body);
    // The run stops only once the row in flight is answered, so the stage remains Importing for
    // now. The disabled button and the renewed status line show that the request was taken.
    connect(m_stopButton, &QAbstractButton::clicked, this, [this] {
        m_run->stop();
        m_stopButton->setEnabled(false);
        showStage();
    });
    buttons->addWidget(m_stopButton);
    m_closeButton = button(QStringLiteral("Close"), "closeImport", body);
    connect(m_closeButton, &QAbstractButton::clicked, this, &CsvImportPanel::close);
    buttons->addWidget(m_closeButton);
    column->addLayout(buttons);
    panel->addWidget(body);
    hide();

    // The row number counts in the run's job, which job() returns only while Importing. In another
    // stage the panel holds different rows or none, and the number could lie outside them.
    connect(m_run, &CsvImportRun::rowDone, this, [this](int row) {
        if (m_stage != Stage::Importing)
            return;
        showRow(row);
        showStage();
    });
    connect(m_run, &CsvImportRun::finished, this, &CsvImportPanel::runFinished);
    // Once the view has placed the panel, so that showing it does not make a window of it.
    QMetaObject::invokeMethod(this, &CsvImportPanel::adopt, Qt::QueuedConnection);
}

// importKept moves the job into the run and runFinished moves it back, so there is one copy to
// read at a time. Code that changes m_stage to or from Importing must move the job along with it,
// or this returns the wrong one.
const ImportJob &CsvImportPanel::job() const
{
    return m_stage == Stage::Importing ? m_run->job() : m_job;
}

// Picks up an import begun by an earlier panel. As the call is queued, a file may have been opened
// in the meantime; the test for Closed keeps that preview from being replaced. A job of another
// user is left in the run untouched.
void CsvImportPanel::adopt()
{
    if (m_stage != Stage::Closed || !m_run->isForCurrentUser())
        return;
    if (m_run->state() == CsvImportRun::State::Running) {
        m_stage = Stage::Importing;
        m_title->setText(m_run->job().fileName);
        show();
        showRows();
        showStage();
        // A stop may have been asked for before this panel existed, and then there is nothing left
        // to ask.
        m_stopButton->setEnabled(m_run->job().stop == ImportStop::None);
        Q_EMIT importingChanged(true);
    } else if (m_run->state() == CsvImportRun::State::Finished) {
        // Shown once: the run forgets it now.
        m_job = m_run->takeFinished();
        m_stage = Stage::Done;
        m_title->setText(m_job.fileName);
        show();
        showRows();
        showStage();
    }
}

void CsvImportPanel::start(const QString &fileName, const QStringList &header, state::ImportPlan plan)
{
    if (m_stage == Stage::Importing)
        return;
    // The answer of the symbol check is bound to a round and addresses m_job by row index. A new
    // file therefore begins a new round, so that the answer for the previous file is not applied
    // to these rows.
    m_round.next();
    m_job = {};
    m_job.fileName = fileName;
    m_title->setText(fileName);
    m_job.rows = std::move(plan.rows);
    m_checkNote.clear();
    m_refusal.clear();

    QStringList used;
    // A negative position means that no column of the file was matched to the field, so the field
    // is left out of the text.
    for (int f = 0; f < state::kImportFieldCount; ++f) {
        const int at = plan.mapping.columns[f];
        if (at >= 0)
            used.append(state::importFieldName(state::ImportField(f)) + u" \u2190 " + quotedName(header.value(at)));
    }
    m_job.mapping = used.join(QStringLiteral(", ")) + u'.';
    QStringList ignored;
    // Columns with a blank heading are passed over, as there would be no name to show between the
    // quotation marks.
    for (const QString &head : plan.mapping.ignored) {
        if (!head.trimmed().isEmpty())
            ignored.append(quotedName(head.trimmed()));
    }
    if (!ignored.isEmpty())
        m_job.mapping += u" Not used: " + ignored.join(QStringLiteral(", ")) + u'.';

    show();
    // Without a required column no row can be judged, so this ends before the symbols are checked
    // and before kept is filled. The mapping text is cleared to leave the refusal as the one
    // message, and Close is the only button shown.
    if (!plan.mapping.missing.isEmpty()) {
        m_refusal = state::missingColumnsText(plan.mapping, header);
        m_job.mapping.clear();
        m_stage = Stage::Refused;
        showRows();
        showStage();
        m_closeButton->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Appends one flag for every row, addable or not, so that an index means the same row in kept
    // and in rows.
    for (const state::ImportRow &row : m_job.rows)
        m_job.kept.append(row.keptByDefault());
    // The stage is set before the rows are drawn, because it decides whether Keep can be clicked
    // and whether Status reads "Checking…". The check comes last, so that even an answer given at
    // once finds the preview in place and its Ready stage is not overwritten.
    m_stage = Stage::Checking;
    showRows();
    showStage();
    m_closeButton->setFocus(Qt::OtherFocusReason);
    check();
}

// Asks about each symbol once, in file order, however many rows carry it: AAPL, MSFT, AAPL gives a
// request for two symbols. Rows that cannot be added are left out, since their answer would change
// nothing.
void CsvImportPanel::check()
{
    QStringList symbols;
    QSet<QString> seen;
    for (const state::ImportRow &row : m_job.rows) {
        if (row.addable() && !seen.contains(row.symbol)) {
            seen.insert(row.symbol);
            symbols.append(row.symbol);
        }
    }
    checkInstruments(m_service, symbols, this, m_round.bind([this](const QHash<QString, InstrumentCheck> &checks) {
        int unanswered = 0;
        // Makes the note count symbols rather than rows: three rows of one symbol without an
        // answer add 1, not 3.
        QSet<QString> counted;
        for (int i = 0; i < m_job.rows.size(); ++i) {
            state::ImportRow &row = m_job.rows[i];
            if (!row.addable())
                continue;
            const InstrumentCheck check = checks.value(row.symbol);
            if (check.outcome == InstrumentCheck::Outcome::Unknown) {
                // The reason goes to the row's Status cell. The flag is cleared as well, because
                // the user may have kept the row while the check was under way.
                row.problems.append(noInstrumentText(row.symbol));
                m_job.kept[i] = false;
            } else if (check.outcome == InstrumentCheck::Outcome::Unanswered && !counted.contains(row.symbol)) {
                counted.insert(row.symbol);
                ++unanswered;
            }
        }
        if (unanswered > 0) {
            m_checkNote = u"The service could not check " + ui::formatNumber(double(unanswered), 0)
                + (unanswered == 1 ? QStringLiteral(" symbol") : QStringLiteral(" symbols"))
                + u"; those rows are sent all the same and fail if the symbol is unknown.";
        }
        m_stage = Stage::Ready;
        showRows();
        showStage();
        // showStage has just enabled the button if at least one row is kept. Otherwise the focus
        // stays where it is, as a disabled button cannot take it.
        if (m_importButton->isEnabled())
            m_importButton->setFocus(Qt::OtherFocusReason);
    }));
}

// Choices are accepted during the check too, and survive its answer unless the symbol proves
// unknown. In these two stages kept has an entry for each row, so the range test on rows covers
// both lists.
void CsvImportPanel::setKept(int row, bool kept)
{
    if (m_stage != Stage::Ready && m_stage != Stage::Checking)
        return;
    if (row < 0 || row >= m_job.rows.size() || !m_job.rows[row].addable())
        return;
    m_job.kept[row] = kept;
    showRow(row);
    showStage();
}

int CsvImportPanel::keptCount() const
{
    return int(std::count(job().kept.begin(), job().kept.end(), true));
}

// Turns the flags into the list of row indexes that the run works through: kept {true, false,
// true} gives the queue {0, 2}. The queue is rebuilt from nothing on each call, so a call that was
// refused leaves no entries behind for the next.
void CsvImportPanel::importKept()
{
    if (m_stage != Stage::Ready)
        return;
    m_job.queue.clear();
    for (int i = 0; i < m_job.rows.size(); ++i) {
        if (m_job.kept.value(i))
            m_job.queue.append(i);
    }
    // Refused while the import of a user who has just gone finishes its row in flight.
    if (m_job.queue.isEmpty() || m_run->state() == CsvImportRun::State::Running)
        return;
    // Must precede the start of the run, since the handlers of rowDone and finished do nothing in
    // another stage. From the start on m_job is empty and the rows are drawn from the run's copy.
    m_stage = Stage::Importing;
    Q_EMIT importingChanged(true);
    m_stopButton->setEnabled(true);
    m_run->start(std::exchange(m_job, {}));
    showRows();
    showStage();
    m_stopButton->setFocus(Qt::OtherFocusReason);
}

// A panel that is not Importing leaves the finished job in the run, where adopt can find it on a
// later visit. The job is taken before the stage becomes Done, because from then on job() reads
// m_job.
void CsvImportPanel::runFinished()
{
    if (m_stage != Stage::Importing)
        return;
    m_job = m_run->takeFinished();
    m_stage = Stage::Done;
    Q_EMIT importingChanged(false);
    showRows();
    showStage();
    m_closeButton->setFocus(Qt::OtherFocusReason);
    // Sent last, when the summary is already in place, and not at all if no row was added, as the
    // list behind the panel has then not changed.
    if (const int addedCount = m_job.addedCount(); addedCount > 0)
        Q_EMIT added(addedCount);
}

void CsvImportPanel::close()
{
    if (m_stage == Stage::Importing)
        return;
    // Puts an unanswered symbol check out of date; its answer would otherwise bring the closed
    // panel to Ready.
    m_round.next();
    m_stage = Stage::Closed;
    m_job = {};
    m_table->tableModel()->setRows({});
    hide();
}

void CsvImportPanel::abandon()
{
    if (m_stage == Stage::Importing) {
        // The run stops by itself; what it did is kept for the account it was for, and shown
        // here only to that account (or to anyone, for this machine's list).
        if (m_run->isForCurrentUser())
            return;
        // close refuses to act while Importing, so the stage has to change first. The signal frees
        // the import button, which the end of this run will no longer do, since runFinished
        // ignores a panel in another stage.
        m_stage = Stage::Closed;
        Q_EMIT importingChanged(false);
    }
    close();
}

// Empty for a row without a result. That covers the time before an import, when outcomes is empty
// and value() yields a default Waiting, and also rows that were never queued. showRow relies on
// this to fall back to problems and duplicates.
QString CsvImportPanel::outcome(int row) const
{
    const RowOutcome outcome = job().outcomes.value(row);
    switch (outcome.kind) {
    case RowOutcome::Kind::Waiting:
        return {};
    case RowOutcome::Kind::Added:
        return QStringLiteral("Added");
    case RowOutcome::Kind::Failed:
        return u"Failed: " + outcome.message;
    case RowOutcome::Kind::NotSent:
        switch (job().stop) {
        case ImportStop::SignedOut:
            return QStringLiteral("Not sent: signed out");
        case ImportStop::UserChanged:
            return QStringLiteral("Not sent: the user changed");
        // The run marks rows NotSent only after a stop, so None does not occur with this outcome;
        // it is listed to keep the switch complete.
        case ImportStop::None:
        case ImportStop::Asked:
            break;
        }
        return QStringLiteral("Not sent: stopped");
    }
    return {};
}

QString CsvImportPanel::mappingText() const
{
    return job().mapping;
}

QString CsvImportPanel::statusText() const
{
    return m_status->text();
}

void CsvImportPanel::showRows()
{
    // Starts from an empty table, so that no cell of an earlier file or stage is carried over.
    m_table->tableModel()->setRows({});
    m_table->tableModel()->setRowCount(int(job().rows.size()));
    for (int i = 0; i < job().rows.size(); ++i)
        showRow(i);
}

// Builds the cells in the order of columnsFor, which must match the headings. The result depends
// on the stage as well as on the row, so a change of stage calls for all rows to be drawn again.
void CsvImportPanel::showRow(int index)
{
    const ImportJob &shown = job();
    const state::ImportRow &row = shown.rows[index];
    const bool kept = shown.kept.value(index);
    const QString outcomeText = outcome(index);
    const RowOutcome::Kind outcomeKind = shown.outcomes.value(index).kind;
    const QString symbol = row.symbol.isEmpty() ? ui::MissingValue : row.symbol;
    QList<ui::TableCell> cells;
    for (const Col col : columnsFor(m_kind)) {
        ui::TableCell cell;
        switch (col) {
        case Col::Line:
            cell.text = QString::number(row.line);
            cell.color = ThemePalette::color(PaletteRole::Fg3);
            break;
        case Col::Keep:
            // Without an action the cell cannot be clicked, in step with setKept, which refuses
            // such rows. The accessible name says why, since "Skip" alone looks like a choice that
            // could be reversed.
            if (!row.addable()) {
                cell.text = QStringLiteral("Skip");
                cell.color = ThemePalette::color(PaletteRole::Fg3);
                cell.accessibleName = u"Line " + QString::number(row.line) + u", " + symbol + u": cannot be added";
                break;
            }
            cell.text = kept ? QStringLiteral("\u2713 Keep") : QStringLiteral("Skip");
            cell.color = ThemePalette::color(kept ? PaletteRole::Fg : PaletteRole::Fg3);
            // The same two stages in which setKept accepts a change; once the rows are handed to
            // the run, the cell is plain text.
            cell.action = m_stage == Stage::Ready || m_stage == Stage::Checking;
            cell.hoverColor = ThemePalette::color(PaletteRole::Accent);
            cell.toolTip = kept ? QStringLiteral("Skip this row") : QStringLiteral("Keep this row");
            cell.accessibleName = u"Keep line " + QString::number(row.line) + u", " + symbol;
            cell.accessibleDescription = kept ? QStringLiteral("kept") : QStringLiteral("skipped");
            break;
        case Col::Symbol:
            cell.text = symbol;
            cell.numericStyle = true;
            cell.weight = ui::Weight::Medium;
            break;
        case Col::Shares:
            cell.text = ui::formatNumber(row.shares, 8);
            break;
        case Col::Cost:
            cell.text = ui::formatNumber(row.costBasis, 8);
            break;
        case Col::Purchased:
            cell.text = row.purchased.isValid() ? row.purchased.toString(Qt::ISODate) : ui::MissingValue;
            cell.numericStyle = true;
            break;
        case Col::Notes:
            cell.text = row.notes;
            cell.toolTip = row.notes;
            cell.color = ThemePalette::color(PaletteRole::Fg2);
            break;
        case Col::Status:
            // The most final news wins: the outcome, then problems, then the note on a duplicate,
            // then the stage. A duplicate the user chose to keep thus reads "Added" after the
            // import and no longer shows the note.
            if (!outcomeText.isEmpty()) {
                cell.text = outcomeText;
                cell.color = ThemePalette::color(outcomeKind == RowOutcome::Kind::Failed      ? PaletteRole::Loss
                                                     : outcomeKind == RowOutcome::Kind::Added ? PaletteRole::Gain
                                                                                              : PaletteRole::Fg3);
            } else if (!row.problems.isEmpty()) {
                cell.text = row.problems.join(QStringLiteral("; "));
                cell.color = ThemePalette::color(PaletteRole::Loss);
            } else if (!row.duplicate.isEmpty()) {
                cell.text = row.duplicate;
                cell.color = ThemePalette::color(PaletteRole::Fg2);
            } else {
                cell.text = m_stage == Stage::Checking ? QStringLiteral("Checking\u2026") : QStringLiteral("Ready");
                cell.color = ThemePalette::color(PaletteRole::Fg3);
            }
            // The whole text where the column cuts it short.
            cell.toolTip = cell.text;
            break;
        }
        cells.append(cell);
    }
    m_table->tableModel()->setRow(index, cells);
}

// Derives the texts and buttons from the stage and the job each time, so it can be called after
// any change. It does not redraw rows.
void CsvImportPanel::showStage()
{
    const ImportJob &shown = job();
    m_mappingLabel->setText(shown.mapping);
    m_mappingLabel->setVisible(!shown.mapping.isEmpty());
    QString status;
    int problems = 0;
    for (const state::ImportRow &row : shown.rows)
        problems += row.addable() ? 0 : 1;
    const int kept = keptCount();
    const qsizetype queued = shown.queue.size();
    switch (m_stage) {
    case Stage::Closed:
        break;
    case Stage::Refused:
        status = m_refusal;
        break;
    case Stage::Checking:
        status = u"Checking the symbols of " + rowCount(shown.rows.size()) + u"\u2026";
        break;
    case Stage::Ready:
        if (shown.rows.isEmpty()) {
            status = QStringLiteral("The file has no rows to import.");
            break;
        }
        // For 10 rows with 7 kept and 2 that cannot be added this reads "7 rows of 10 will be
        // added; 2 rows have problems." The row left over is one that was skipped without having a
        // problem.
        status = rowCount(kept) + u" of " + ui::formatNumber(double(shown.rows.size()), 0) + u" will be added";
        if (problems > 0)
            status += u"; " + rowCount(problems) + (problems == 1 ? u" has problems" : u" have problems");
        status += u'.';
        if (!m_checkNote.isEmpty())
            status += u' ' + m_checkNote;
        break;
    case Stage::Importing:
        // Names the row in flight, which is one past those answered: 2 answered of 5 reads "Adding
        // 3 of 5…". After the last answer the count is already 5 when rowDone arrives, and the
        // minimum prevents "6 of 5".
        status = u"Adding " + ui::formatNumber(double(std::min(shown.answered + 1, queued)), 0) + u" of "
            + ui::formatNumber(double(queued), 0) + u"\u2026";
        if (shown.stop != ImportStop::None)
            status += QStringLiteral(" Stopping after this row.");
        break;
    case Stage::Done: {
        QStringList failures;
        int failedCount = 0;
        for (const int row : shown.queue) {
            if (shown.outcomes[row].kind != RowOutcome::Kind::Failed)
                continue;
            // Counts every failure but words only the first few. With 5 failures, three are named
            // and the text ends in "; and 2 more, marked below".
            if (++failedCount <= kNamedFailures) {
                failures.append(u"line " + QString::number(shown.rows[row].line) + u" (" + shown.rows[row].symbol
                                + u"): " + shown.outcomes[row].message);
            }
        }
        status = u"Added " + rowCount(shown.addedCount()) + u" of " + ui::formatNumber(double(queued), 0) + u" kept.";
        if (failedCount > 0) {
            status +=
                u' ' + ui::formatNumber(double(failedCount), 0) + u" failed: " + failures.join(QStringLiteral("; "));
            if (failedCount > kNamedFailures)
                status +=
                    u"; and " + ui::formatNumber(double(failedCount - kNamedFailures), 0) + u" more, marked below";
            status += u'.';
        }
        // With 10 queued and 4 answered, 6 rows were not sent. A stop asked for during the very
        // last row leaves nothing unsent, so the summary then does not mention it.
        if (shown.answered < queued) {
            const QString notSent = rowCount(queued - shown.answered) + u" not sent.";
            switch (shown.stop) {
            case ImportStop::SignedOut:
                status += u" Stopped when you signed out: " + notSent;
                break;
            case ImportStop::UserChanged:
                status += u" Stopped when the user changed: " + notSent;
                break;
            case ImportStop::None:
            case ImportStop::Asked:
                status += u" Stopped: " + notSent;
                break;
            }
        }
        break;
    }
    }
    m_status->setText(status);
    m_status->setAccessibleName(status);
    // A refused file has rows too, but they were read without a required column, so the preview is
    // hidden along with the case of no rows at all.
    m_scroll->setVisible(m_stage != Stage::Refused && !shown.rows.isEmpty());
    // As tall as the rows up to the preview's height; beyond it the rows scroll in their place.
    m_scroll->setFixedHeight(std::min(m_table->sizeHint().height() + 2 * m_scroll->frameWidth(), kPreviewHeight));
    m_importButton->setText(kept > 0 ? u"Import " + rowCount(kept) : QStringLiteral("Import"));
    // The button is visible during the check but disabled until it ends, so the number of kept
    // rows can already be read on it while nothing can be sent unchecked.
    m_importButton->setVisible(m_stage == Stage::Checking || m_stage == Stage::Ready);
    m_importButton->setEnabled(m_stage == Stage::Ready && kept > 0);
    m_stopButton->setVisible(m_stage == Stage::Importing);
    // Hidden in the one stage in which close does nothing; Stop takes its place.
    m_closeButton->setVisible(m_stage != Stage::Importing);
}

} // namespace veltroa::views
