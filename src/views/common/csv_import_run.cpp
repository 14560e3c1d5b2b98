// SPDX-License-Identifier: Apache-2.0
#include "views/common/csv_import_run.h"

#include "service/service_client.h"
#include "state/account_session.h"
#include "state/local_lists.h"
#include "views/common/user_changes.h"

#include <variant>

namespace veltroa::views {

// Feeds the queued rows of an import to the service or to the watchlist, one request at a time.
// start takes over the job and calls sendNext, which sends the row at position m_job.answered; the
// answer records the outcome, raises that count and calls sendNext again. stop and userChanged
// only set m_job.stop, which sendNext reads before it sends another row, so a row already in
// flight still gets its outcome. At the end the job waits in the Finished state until takeFinished
// hands it out or a new start replaces it.
int ImportJob::addedCount() const
{
    int count = 0;
    for (const RowOutcome &outcome : outcomes)
        count += outcome.kind == RowOutcome::Kind::Added ? 1 : 0;
    return count;
}

CsvImportRun::CsvImportRun(service::ServiceClient &service, host::KeyValueStore &store, state::AccountSession &session,
                           state::ImportKind kind, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_store(store)
    , m_session(session)
    , m_kind(kind)
{
    onUserChanged(m_session, this, [this] { userChanged(); });
}

bool CsvImportRun::isForCurrentUser() const
{
    return !m_job.owner || sameUser(m_job.owner, m_session.user());
}

bool CsvImportRun::start(ImportJob job)
{
    if (m_state == State::Running || job.queue.isEmpty())
        return false;
    m_job = std::move(job);
    // One outcome for each row, not for each queued row, because the queue holds row indexes: with
    // 3 rows and the queue {0, 2}, outcomes[1] simply stays Waiting.
    m_job.outcomes = QList<RowOutcome>(m_job.rows.size());
    m_job.answered = 0;
    m_job.stop = ImportStop::None;
    m_job.owner = m_session.user();
    m_state = State::Running;
    sendNext();
    return true;
}

void CsvImportRun::stop()
{
    // The first reason wins: a later request to stop does not replace SignedOut or UserChanged,
    // which the summary words differently.
    if (m_state == State::Running && m_job.stop == ImportStop::None)
        m_job.stop = ImportStop::Asked;
}

ImportJob CsvImportRun::takeFinished()
{
    if (m_state != State::Finished)
        return {};
    m_state = State::Idle;
    return std::exchange(m_job, {});
}

void CsvImportRun::userChanged()
{
    // The rest would go to another account, or to none, than the one it was read against.
    if (m_state == State::Running && m_job.stop == ImportStop::None)
        m_job.stop = m_session.isSignedIn() ? ImportStop::UserChanged : ImportStop::SignedOut;
}

void CsvImportRun::sendNext()
{
    if (m_job.stop != ImportStop::None || m_job.answered >= m_job.queue.size()) {
        // answered is both a count and the next queue position. With 5 queued and 2 answered,
        // positions 2 to 4 become NotSent.
        for (qsizetype i = m_job.answered; i < m_job.queue.size(); ++i)
            m_job.outcomes[m_job.queue[i]].kind = RowOutcome::Kind::NotSent;
        // Set before the signal, since a slot may call takeFinished, which returns an empty job in
        // any other state.
        m_state = State::Finished;
        Q_EMIT finished();
        return;
    }
    const int row = m_job.queue[m_job.answered];
    const auto done = [this, row](std::optional<QString> failure) {
        RowOutcome &outcome = m_job.outcomes[row];
        outcome.kind = failure ? RowOutcome::Kind::Failed : RowOutcome::Kind::Added;
        outcome.message = failure.value_or(QString());
        ++m_job.answered;
        // Emitted once the outcome and the count are stored, so a slot reads the job with this row
        // included, and a stop it asks for holds back the next row.
        Q_EMIT rowDone(row);
        sendNext();
    };
    const state::ImportRow &item = m_job.rows[row];
    if (m_kind == state::ImportKind::Holdings) {
        m_service.addHolding(
            state::newHolding(item), this, [done](const service::ServiceResult<service::Done> &result) {
                if (result)
                    return done(std::nullopt);
                done(service::displayMessage(result.failure()).value_or(QStringLiteral("Failed to add holding")));
            });
        return;
    }
    state::watchlistAdd(m_service, m_store, item.symbol, m_session.isSignedIn(), this,
                        [done](std::optional<state::WatchlistFailure> failure) {
                            if (!failure)
                                return done(std::nullopt);
                            if (const auto *request = std::get_if<service::RequestFailure>(&*failure))
                                return done(
                                    service::displayMessage(*request).value_or(QStringLiteral("Failed to add")));
                            done(QStringLiteral("The list on this machine could not be saved"));
                        });
}

CsvImportRuns::CsvImportRuns(service::ServiceClient &service, host::KeyValueStore &store,
                             state::AccountSession &session)
    : m_holdings(service, store, session, state::ImportKind::Holdings)
    , m_watchlist(service, store, session, state::ImportKind::Watchlist)
{
}

} // namespace veltroa::views
