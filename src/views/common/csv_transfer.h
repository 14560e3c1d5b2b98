// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/file_chooser.h"
#include "host/latest.h"
#include "state/csv.h"
#include "state/csv_import.h"
#include "views/common/csv_import_run.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::ui {
class Button;
class TableView;
}

namespace veltroa::views {

class CsvImportPanel;
struct ViewContext;

// "Export…" and, where the list takes imports, "Import…", with a line that says how the last one
// went. Export asks where to save and writes what `make` gives at that moment; import asks for a
// file, reads it within the CSV limits and hands the records on.
class CsvActions final : public QWidget
{
    Q_OBJECT
public:
    struct Export
    {
        // "Export portfolio", "portfolio.csv".
        host::FileChoice choice;
        std::function<QByteArray()> make;
    };
    struct Import
    {
        host::FileChoice choice;
        // The records of the chosen file, and its name.
        std::function<void(const state::csv::Table &table, const QString &fileName)> read;
    };

    CsvActions(host::FileChooser &files, Export exporting, std::optional<Import> importing = std::nullopt,
               QWidget *parent = nullptr);

    ui::Button *exportButton() const { return m_export; }
    ui::Button *importButton() const { return m_import; }
    // "Saved portfolio.csv", or why a file could not be saved or read.
    QString status() const;
    // Follows `panel`: no other file can be chosen while it is adding rows.
    void follow(CsvImportPanel *panel);

private:
    void exportNow();
    void importNow();
    void say(const QString &text, bool failed);

    host::FileChooser &m_files;
    Export m_exporting;
    std::optional<Import> m_importing;
    ui::Button *m_export = nullptr;
    ui::Button *m_import = nullptr;
    QLabel *m_status = nullptr;
};

// The preview of an import and its progress: which column holds what, each row with its problems
// in words, a choice per row to keep it, then one add per kept row, one at a time, and a summary of
// what was added and what failed. The preview goes with the view; the adds, once begun, go on in
// the frame's import run, which this panel shows again when it comes back.
class CsvImportPanel final : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { Closed, Refused, Checking, Ready, Importing, Done };

    CsvImportPanel(const ViewContext &context, state::ImportKind kind, QWidget *parent = nullptr);

    // Shows the file's rows and checks their symbols with the service; a file without a needed
    // column is only explained.
    void start(const QString &fileName, const QStringList &header, state::ImportPlan plan);

    Stage stage() const { return m_stage; }
    const QList<state::ImportRow> &rows() const { return job().rows; }
    bool isKept(int row) const { return job().kept.value(row); }
    // Keeps or skips a row; a row that cannot be added stays skipped.
    void setKept(int row, bool kept);
    // The user has changed: the preview goes with every answer still due for it. An import under
    // way stops after its row in flight and is shown to the account it was for.
    void abandon();
    // What happened to each row in the import; empty before it.
    QString outcome(int row) const;

    QString mappingText() const;
    QString statusText() const;
    ui::TableView *table() const { return m_table; }
    ui::Button *importButton() const { return m_importButton; }
    ui::Button *stopButton() const { return m_stopButton; }
    ui::Button *closeButton() const { return m_closeButton; }

Q_SIGNALS:
    // After an import that added at least one row.
    void added(int count);
    void importingChanged(bool importing);

private:
    const ImportJob &job() const;
    void adopt();
    void check();
    void importKept();
    void runFinished();
    void close();
    void showRows();
    void showRow(int row);
    void showStage();
    int keptCount() const;

    service::ServiceClient &m_service;
    state::ImportKind m_kind;
    CsvImportRun *m_run = nullptr;

    Stage m_stage = Stage::Closed;
    QString m_refusal;
    QString m_checkNote;
    // The preview, and the import once it is over; while it runs, the run holds it.
    ImportJob m_job;
    // Each file begins a new round: answers for an earlier one are dropped.
    host::Latest m_round;

    QLabel *m_title = nullptr;
    QLabel *m_mappingLabel = nullptr;
    QLabel *m_status = nullptr;
    QScrollArea *m_scroll = nullptr;
    ui::TableView *m_table = nullptr;
    ui::Button *m_importButton = nullptr;
    ui::Button *m_stopButton = nullptr;
    ui::Button *m_closeButton = nullptr;
};

} // namespace veltroa::views
