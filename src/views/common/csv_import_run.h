// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "state/csv_import.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace veltroa::host {
class KeyValueStore;
}

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::state {
class AccountSession;
}

namespace veltroa::views {

// What became of a row that was to be added.
struct RowOutcome
{
    enum class Kind { Waiting, Added, Failed, NotSent };
    Kind kind = Kind::Waiting;
    // The failure's message.
    QString message;
};

// Why the rest of an import was not sent.
enum class ImportStop { None, Asked, SignedOut, UserChanged };

// One file's rows as previewed, the ones kept, and what became of each.
struct ImportJob
{
    QString fileName;
    QString mapping;
    QList<state::ImportRow> rows;
    QList<bool> kept;
    // One per row.
    QList<RowOutcome> outcomes;
    // The kept rows in file order, and how many of them have an answer.
    QList<int> queue;
    qsizetype answered = 0;
    ImportStop stop = ImportStop::None;
    // Who the rows go to: the account signed in when the import began, none for this machine's list.
    std::optional<service::UserAccount> owner;

    int addedCount() const;
};

// Sends the kept rows of an import one at a time and keeps what became of them for as long as the
// frame runs, not as long as the view that began it: leaving the view leaves no row added
// unreported, and the next visit shows the progress, or the summary once it is over. A change of
// user stops it after the row in flight; its summary is then kept for the account it was for.
class CsvImportRun final : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Running, Finished };

    CsvImportRun(service::ServiceClient &service, host::KeyValueStore &store, state::AccountSession &session,
                 state::ImportKind kind, QObject *parent = nullptr);

    State state() const { return m_state; }
    const ImportJob &job() const { return m_job; }
    // Whether the signed-in user may see the job: the account it is for, or anyone for this
    // machine's list.
    bool isForCurrentUser() const;

    // Sends the queue of `job` for the user signed in now; refused while another import runs. A
    // finished one nobody has taken is dropped.
    bool start(ImportJob job);
    // Nothing more is sent after the row in flight.
    void stop();
    // The finished job, handed out once; the run is idle after.
    ImportJob takeFinished();

Q_SIGNALS:
    // A row of the job has its outcome.
    void rowDone(int row);
    void finished();

private:
    void sendNext();
    void userChanged();

    service::ServiceClient &m_service;
    host::KeyValueStore &m_store;
    state::AccountSession &m_session;
    state::ImportKind m_kind;
    State m_state = State::Idle;
    ImportJob m_job;
};

// The imports of the frame, one of each kind.
class CsvImportRuns final
{
public:
    CsvImportRuns(service::ServiceClient &service, host::KeyValueStore &store, state::AccountSession &session);

    CsvImportRun &of(state::ImportKind kind) { return kind == state::ImportKind::Holdings ? m_holdings : m_watchlist; }

private:
    CsvImportRun m_holdings;
    CsvImportRun m_watchlist;
};

} // namespace veltroa::views
