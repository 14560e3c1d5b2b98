// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/latest.h"
#include "service/records.h"
#include "views/common/search_result_name.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QLineEdit;

namespace veltroa::host {
class Clock;
class Timer;
} // namespace veltroa::host

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::frame {

class SearchResultList;

// The header's symbol search: 180 ms after the last key it asks the service for matches and lists
// up to eight under the field, drawn over the content. Pressing the mouse button on a match picks
// it and empties the box. From the keyboard, Down and Up walk the matches, Enter picks the one
// walked to (with none walked to, the match whose symbol is the query, else the first) and Escape
// closes the list; the focus stays in the field throughout. A search that finds nothing says
// "No matches"; one the service could not answer shows nothing. Keeps no history and stores nothing.
class SearchBox final : public QWidget
{
    Q_OBJECT
public:
    SearchBox(service::ServiceClient &service, host::Clock &clock, QWidget *parent = nullptr);
    ~SearchBox() override;

    QLineEdit *field() const { return m_field; }
    const QList<service::SearchResult> &results() const { return m_results; }
    // Whether the last search that completed found nothing (a failed one is not counted).
    bool foundNothing() const { return m_foundNothing; }
    bool isOpen() const { return m_open; }
    // Whether the result list is on screen.
    bool isListShown() const;
    SearchResultList *list() const { return m_list; }

Q_SIGNALS:
    void picked(const QString &symbol);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void queryChanged(const QString &query);
    void search();
    void choose(const QString &symbol);
    // Enter with no row walked to: the result whose symbol is the query, else the first; false
    // when there is none.
    bool chooseBest();
    // Arrow keys, Enter and Escape while the list is out; true when the key was used.
    bool handleKey(const QKeyEvent *event);
    void setOpen(bool open);
    void updateList();
    void placeList();

    service::ServiceClient &m_service;
    host::Clock &m_clock;
    QLineEdit *m_field;
    host::Timer *m_pending;
    QPointer<SearchResultList> m_list;
    QPointer<QWidget> m_window;
    QList<service::SearchResult> m_results;
    bool m_foundNothing = false;
    bool m_open = false;
    // Each change of the query begins a new round; an answer for an older one is dropped.
    host::Latest m_queryLatest;
    // The round whose answer m_results holds.
    host::Latest::Ticket m_answered = 0;
    // Enter came before the answer for the current query: it picks once the answer is in.
    bool m_enterPending = false;
};

// The rows under the field, each a button chosen on mouse button down.
class SearchResultList final : public QWidget
{
    Q_OBJECT
public:
    explicit SearchResultList(QWidget *parent = nullptr);

    void setResults(const QList<service::SearchResult> &results);
    // No rows, only the line "No matches".
    void setNoMatches();
    int rowCount() const;
    QWidget *row(int index) const;
    // The row walked to with the arrow keys, or -1; drawn as if hovered, with an --accent ring.
    int currentRow() const { return m_current; }
    void setCurrentRow(int index);
    QString currentSymbol() const;

Q_SIGNALS:
    void chosen(const QString &symbol);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void clear();

    int m_current = -1;
    bool m_noMatches = false;
};

using views::searchResultName;

} // namespace veltroa::frame
