// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "alerts/alert_engine.h"
#include "frame/route.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "views/common/csv_import_run.h"
#include "views/common/view_context.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace veltroa::host {
struct Facilities;
}

namespace veltroa::frame {

class AccountBlock;
class ContentArea;
class FeedNotice;
class HistoryButton;
class SearchBox;
class SessionNotice;
class Sidebar;

// The root view: navigation column, header strip and the content area that shows exactly one
// view. Owns the navigation state for the whole run.
//
// Keyboard: Tab goes through the navigation column, the search field and then the view, in the
// order each one is laid out. Ctrl+K, or "/" while not typing in a field, puts the focus in the
// search field; Alt+1 to Alt+7 go to the navigation entries in their order; F5 reloads the view's
// data through its public slot refresh(), when it has one; Ctrl+Q closes the window, which ends the application.
//
// History: every place shown (route, symbol, article) is remembered; Back and Forward (Alt+Left,
// Alt+Right, the mouse's side buttons, the arrows in the header) go through them, building each
// view again as a visit does. Whatever opens a view puts the focus on its first control, except
// the navigation entries and the header's arrows, which keep it.
class AppFrame final : public QWidget
{
    Q_OBJECT
public:
    explicit AppFrame(host::Facilities &facilities, QWidget *parent = nullptr);
    ~AppFrame() override;

    Route route() const { return m_route; }
    QString symbol() const { return m_symbol; }
    std::optional<QString> article() const { return m_article; }

    // The view in the content area, or nothing (the article route without an article).
    QWidget *currentView() const { return m_view; }
    Sidebar *sidebar() const { return m_sidebar; }
    SearchBox *searchBox() const { return m_search; }
    AccountBlock *accountBlock() const { return m_accountBlock; }
    // Shown under the header while the session has ended by the service's refusal.
    SessionNotice *sessionNotice() const { return m_sessionNotice; }
    // Shown under the header while prices cannot be fetched.
    FeedNotice *feedNotice() const { return m_feedNotice; }
    state::PriceStore &prices() { return m_prices; }
    // Left part of the header, where the search box sits.
    QWidget *searchSlot() const { return m_searchSlot; }
    QString routeLabelText() const;
    const views::ViewContext &viewContext() const { return m_context; }
    alerts::AlertEngine &alertEngine() { return m_alerts; }

    // Places kept behind the one shown; older ones are forgotten.
    static constexpr int kHistoryLimit = 50;
    bool canGoBack() const { return !m_back.empty(); }
    bool canGoForward() const { return !m_forward.empty(); }
    int backDepth() const { return int(m_back.size()); }
    HistoryButton *backButton() const { return m_backButton; }
    HistoryButton *forwardButton() const { return m_forwardButton; }

public Q_SLOTS:
    void openQuote(const QString &symbol);
    void openArticle(const QString &uuid);
    void goTo(veltroa::frame::Route route);
    void back();
    void forward();
    // What F5 does.
    void refreshView();

Q_SIGNALS:
    void routeChanged(veltroa::frame::Route route);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What the content area shows: a history entry.
    struct Place
    {
        Route route;
        QString symbol;
        std::optional<QString> article;
        bool operator==(const Place &) const = default;
    };
    enum class Entry { Push, Replace };

    Place place() const { return {m_route, m_symbol, m_article}; }
    QString placeName(const Place &place) const;
    void visit(const Place &next, Entry entry = Entry::Push);
    void showPlace(const Place &next);
    void updateHistoryControls();
    // Moves the focus to the view's first control, unless the move came from a control outside
    // the view (keepingFocus) that is still there to press again.
    void focusView();
    void keepingFocus(const std::function<void()> &move);
    void showRoute();
    QWidget *createView();
    void updateHeader();
    void installShortcuts();

    host::Facilities &m_facilities;
    state::StoredRequestEnvironment m_requestEnvironment;
    service::ServiceClient m_service;
    // Created before any view and gone with the frame, which drops a start-up check still out.
    state::AccountSession m_session;
    // Made before the engine and the views that subscribe to it, gone after them.
    state::PriceStore m_prices;
    // Runs from the frame's first showing until the frame goes.
    alerts::AlertEngine m_alerts;
    // Imports outlive the view that began them, and go before the service they send through.
    views::CsvImportRuns m_imports;
    views::ViewContext m_context;
    Route m_route = Route::Home;
    QString m_symbol = QStringLiteral("AAPL");
    std::optional<QString> m_article;
    bool m_alertsStarted = false;
    std::vector<Place> m_back;
    std::vector<Place> m_forward;
    // Whether the latest input came from a pointer: a view opened by a click gets the focus
    // without a ring, as a click on a control does.
    bool m_pointerInput = false;
    bool m_keepFocus = false;

    Sidebar *m_sidebar;
    AccountBlock *m_accountBlock;
    QWidget *m_searchSlot;
    SearchBox *m_search;
    HistoryButton *m_backButton;
    HistoryButton *m_forwardButton;
    SessionNotice *m_sessionNotice;
    FeedNotice *m_feedNotice;
    QLabel *m_routeLabel;
    ContentArea *m_content;
    QPointer<QWidget> m_view;
};

} // namespace veltroa::frame
