// SPDX-License-Identifier: Apache-2.0
#include "frame/app_frame.h"

#include "frame/account_block.h"
#include "frame/content_area.h"
#include "frame/nav_button.h"
#include "frame/search_box.h"
#include "frame/feed_notice.h"
#include "frame/history_button.h"
#include "frame/session_notice.h"
#include "frame/sidebar.h"
#include "frame/store_notice.h"
#include "frame/tab_order.h"
#include "host/facilities.h"
#include "host/key_value_store.h"
#include "ui/theme.h"
#include "views/account/register_view.h"
#include "views/account/sign_in_view.h"
#include "views/alerts/alerts_view.h"
#include "views/markets/markets_view.h"
#include "views/news/article_view.h"
#include "views/news/news_view.h"
#include "views/portfolio/portfolio_view.h"
#include "views/quote/quote_view.h"
#include "views/settings/settings_view.h"
#include "views/share/share_view.h"
#include "views/watchlist/watchlist_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

namespace veltroa::frame {

namespace {

using ui::PaletteRole;
using ui::ThemePalette;

// Ties the service, session, prices and alerts to one window and steers which view it shows.
// openQuote(), openArticle() and goTo() turn a request into a Place for visit(), which keeps the
// history. visit(), back() and forward() end in showPlace(), which updates the present view or has
// showRoute() build a new one, and then settles the focus. Route, symbol and article are shared
// state that createView() and updateHeader() read, so they are set before either runs. An
// application-wide event filter handles the mouse's side buttons and keeps Ctrl+K for the search.
class HeaderStrip final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::withOpacity(ThemePalette::color(PaletteRole::Bg), 0.9));
        // The lowest row of pixels is the dividing line; the header layout's bottom margin of 1
        // keeps the controls off it.
        painter.fillRect(QRect(0, height() - 1, width(), 1), ThemePalette::color(PaletteRole::Border));
    }
};

} // namespace

// Members are built in the order the header declares them, not the order written here. Each one is
// handed only members declared before it (the service before the session and prices, the prices
// before the alerts, the context last), so moving a declaration can pass on an object that does
// not exist yet.
AppFrame::AppFrame(host::Facilities &facilities, QWidget *parent)
    : QWidget(parent)
    , m_facilities(facilities)
    , m_requestEnvironment(facilities.store, facilities.secrets)
    , m_service(facilities.http, m_requestEnvironment)
    , m_session(m_service, facilities.store, facilities.secrets, facilities.clock)
    , m_prices(m_service, facilities.clock, facilities.cache)
    , m_alerts(m_prices, facilities.store, facilities.clock, facilities.notifications)
    , m_imports(m_service, facilities.store, m_session)
    , m_context{m_service,         facilities.store,         facilities.secrets, facilities.clock,
                facilities.opener, facilities.notifications, m_session,          m_prices,
                &m_alerts,         facilities.images,        facilities.files,   facilities.statusIcon,
                &m_imports}
{
    m_service.setAnswerCache(facilities.cache, facilities.clock);
    setObjectName(QStringLiteral("appFrame"));
    // A plain child widget does not paint its palette's window colour unless this is set; the
    // palette below supplies the colour.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, ThemePalette::color(PaletteRole::Bg));
    setPalette(background);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    m_sidebar = new Sidebar(this);
    // Choosing an entry keeps the focus on it, so that the next one is a key away.
    connect(m_sidebar, &Sidebar::routeRequested, this, [this](Route route) { keepingFocus([&] { goTo(route); }); });
    columns->addWidget(m_sidebar);
    m_accountBlock = new AccountBlock(m_session, m_sidebar->accountBlock());
    // Relies on the sidebar having already given its account area a layout.
    m_sidebar->accountBlock()->layout()->addWidget(m_accountBlock);
    connect(m_accountBlock, &AccountBlock::routeRequested, this,
            [this](Route route) { keepingFocus([&] { goTo(route); }); });
    // Connected before showRoute() runs below, so that the account block hears of the first route
    // too.
    connect(this, &AppFrame::routeChanged, m_accountBlock, &AccountBlock::setCurrentRoute);

    auto *main = new QWidget(this);
    auto *rows = new QVBoxLayout(main);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    columns->addWidget(main, 1);

    auto *header = new HeaderStrip(main);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 1);
    headerRow->setSpacing(16);
    auto *arrows = new QHBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(4);
    m_backButton = new HistoryButton(HistoryButton::Direction::Back, header);
    m_forwardButton = new HistoryButton(HistoryButton::Direction::Forward, header);
    connect(m_backButton, &QAbstractButton::clicked, this, [this] { keepingFocus([this] { back(); }); });
    connect(m_forwardButton, &QAbstractButton::clicked, this, [this] { keepingFocus([this] { forward(); }); });
    arrows->addWidget(m_backButton);
    arrows->addWidget(m_forwardButton);
    headerRow->addLayout(arrows);
    m_searchSlot = new QWidget(header);
    m_searchSlot->setObjectName(QStringLiteral("searchSlot"));
    m_searchSlot->setMaximumWidth(448);
    m_searchSlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *searchLayout = new QHBoxLayout(m_searchSlot);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new SearchBox(m_service, facilities.clock, m_searchSlot);
    connect(m_search, &SearchBox::picked, this, &AppFrame::openQuote);
    searchLayout->addWidget(m_search);
    headerRow->addWidget(m_searchSlot, 1);
    headerRow->addStretch(0);
    m_routeLabel = new QLabel(header);
    m_routeLabel->setObjectName(QStringLiteral("routeLabel"));
    // The label shows the symbol on the quote route; as plain text it is never read as markup.
    m_routeLabel->setTextFormat(Qt::PlainText);
    m_routeLabel->setAccessibleDescription(QStringLiteral("Current view"));
    ui::setTextStyle(m_routeLabel, ui::captionFont(11), ThemePalette::color(PaletteRole::Fg3));
    headerRow->addWidget(m_routeLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(header);
    // The store's status is read once, here. When it gives no text, no row is made at all.
    if (const auto notice = storeNoticeText(facilities.store.status()))
        rows->addWidget(new StoreNotice(*notice, main));
    // The route stays where it is when the service ends the session; this line offers the way back.
    m_sessionNotice = new SessionNotice(m_session, main);
    connect(m_sessionNotice, &SessionNotice::signInRequested, this, [this] { goTo(Route::SignIn); });
    rows->addWidget(m_sessionNotice);
    m_feedNotice = new FeedNotice(m_prices, facilities.store, facilities.clock, main);
    connect(m_feedNotice, &FeedNotice::settingsRequested, this, [this] { goTo(Route::Settings); });
    rows->addWidget(m_feedNotice);

    m_content = new ContentArea(main);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setAccessibleName(QStringLiteral("Content"));
    // The view is stretched to fill the viewport, and scroll bars appear only once its minimum
    // size no longer fits.
    m_content->setWidgetResizable(true);
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll content up or down"));
    m_content->horizontalScrollBar()->setAccessibleName(QStringLiteral("Scroll content left or right"));
    m_content->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rows->addWidget(m_content, 1);

    installShortcuts();
    // The first view is built directly. visit() would take Home for the place already shown and
    // return, since m_route starts as Home. The sidebar, route label and content area must exist
    // by now, because showRoute() uses all three.
    showRoute();

    // A notification's default action brings the window forward with that symbol's quote.
    connect(&m_alerts, &alerts::AlertEngine::quoteRequested, this, [this](const QString &symbol) {
        // Looked up when the signal arrives, as the frame may by then sit inside another top-level
        // window.
        QWidget *shell = window();
        // Raising does not restore a minimized window. The check leaves a maximized one at its
        // size.
        if (shell->isMinimized())
            shell->showNormal();
        shell->raise();
        shell->activateWindow();
        openQuote(symbol);
    });
}

AppFrame::~AppFrame()
{
    // The view goes first, while the service and the session it may still use as it goes (a
    // removal waiting out its undo time is sent then) are alive; as a child it would go last.
    delete m_view;
    // The engine was given m_prices, which is still alive here: members are destroyed only after
    // this body ends.
    m_alerts.stopAlertEngine();
    qApp->removeEventFilter(this);
}

// A window can be shown many times, for instance after being hidden; the flag starts the engine on
// the first one only.
void AppFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_alertsStarted) {
        m_alertsStarted = true;
        m_alerts.startAlertEngine();
    }
}

// Installed on the application, so it sees events for every object in every window before their
// receivers do. That is why the branches that act compare the receiver's window with the frame's
// own.
bool AppFrame::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // A second press of a side button soon after the first arrives as a double click.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        m_pointerInput = true;
        // The same press also passes through here addressed to the native window object, which is
        // not a QWidget. The cast gives null for it, so one press moves one step.
        auto *widget = qobject_cast<QWidget *>(watched);
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if ((button == Qt::BackButton || button == Qt::ForwardButton) && widget && widget->window() == window()) {
            if (button == Qt::BackButton)
                back();
            else
                forward();
            // Ends the delivery: the control under the pointer does not get this press as well.
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        m_pointerInput = false;
        break;
    default:
        break;
    }
    // An input would keep Ctrl+K for itself (delete to the end of the line); in this window the
    // search shortcut wins, as it does in a browser.
    if (event->type() == QEvent::ShortcutOverride) {
        // The whole combination is compared, so Ctrl+Shift+K, for one, is left to the input.
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_K) && widget
            && widget->window() == window()) {
            // Qt first asks the focused widget whether it wants the key as ordinary input, and an
            // accepted event switches the shortcut off. Ignoring the event and returning true
            // answers no before the input is asked.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppFrame::installShortcuts()
{
    qApp->installEventFilter(this);
    const auto add = [this](const QKeySequence &keys, auto action) {
        auto *shortcut = new QShortcut(keys, this);
        // Works wherever the focus is within the frame's window, but not while another window is
        // active.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto focusSearch = [this] {
        m_search->field()->setFocus(Qt::ShortcutFocusReason);
        m_search->field()->selectAll();
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_K), focusSearch);
    // A field being typed in takes "/" for itself (QLineEdit claims printable keys first).
    add(QKeySequence(Qt::Key_Slash), focusSearch);
    // The count runs on from the first list into the second: were there five main entries, the
    // first of the others would get Alt+6. Key_1 to Key_9 are consecutive codes, so this scheme
    // has room for nine entries in all.
    int number = 0;
    for (const auto *entries : {&mainNavigation(), &moreNavigation()}) {
        for (const NavEntry &entry : *entries) {
            const Route route = entry.route;
            add(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + number++)), [this, route] {
                goTo(route);
                // goTo() has just put the focus into the new view, so this has to come after it.
                // It also runs when the route was already shown and goTo() did nothing.
                m_sidebar->entry(route)->setFocus(Qt::ShortcutFocusReason);
            });
        }
    }
    add(QKeySequence(Qt::Key_F5), [this] { refreshView(); });
    add(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { back(); });
    add(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { forward(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { window()->close(); });
}

bool AppFrame::focusNextPrevChild(bool next)
{
    // Tab walks the frame in reading order, whatever order the widgets were made in.
    const QList<QWidget *> stops = tabStops(this);
    QWidget *focus = QApplication::focusWidget();
    // The focus may be on an inner part of a stop, such as the field of a composite control. The
    // loop climbs from there to the nearest ancestor that is a stop and counts as being on it.
    qsizetype at = stops.indexOf(focus);
    for (QWidget *up = focus; at < 0 && up && up != this; up = up->parentWidget())
        at = stops.indexOf(up);
    // Qt's own order takes over when there are no stops, or when the focus is inside the frame but
    // belongs to none of them.
    if (stops.isEmpty() || (at < 0 && focus && isAncestorOf(focus)))
        return QWidget::focusNextPrevChild(next);
    const qsizetype count = stops.size();
    // Adding count - 1 steps back without a negative remainder. With 5 stops, Tab on the last
    // gives (4 + 1) % 5 = 0 and Shift+Tab on the first gives (0 + 4) % 5 = 4. With the focus
    // outside the frame, Tab starts at 0 and Shift+Tab at 4.
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void AppFrame::refreshView()
{
    // The slot is found by name at run time, so views need no common base class. The signature
    // must match exactly, without arguments; a view lacking it ignores the call.
    if (m_view && m_view->metaObject()->indexOfMethod("refresh()") >= 0)
        QMetaObject::invokeMethod(m_view, "refresh");
}

QString AppFrame::routeLabelText() const
{
    return m_routeLabel->text();
}

void AppFrame::openQuote(const QString &symbol)
{
    // Upper case makes "aapl" and "AAPL" the same place. The article is carried along so that the
    // place still knows the last one read.
    visit({Route::Quote, symbol.toUpper(), m_article});
}

void AppFrame::openArticle(const QString &uuid)
{
    visit({Route::NewsArticle, m_symbol, uuid});
}

// Keeps the last symbol and article, so going to the quote or article route this way opens the one
// seen last.
void AppFrame::goTo(Route route)
{
    visit({route, m_symbol, m_article});
}

void AppFrame::back()
{
    if (m_back.empty())
        return;
    // A copy, because pop_back() destroys the entry.
    const Place previous = m_back.back();
    m_back.pop_back();
    // place() must be read before showPlace() overwrites it. With A and B behind and C shown,
    // going back leaves A behind, puts C ahead and shows B; forward() undoes exactly that.
    m_forward.push_back(place());
    showPlace(previous);
}

void AppFrame::forward()
{
    if (m_forward.empty())
        return;
    const Place next = m_forward.back();
    m_forward.pop_back();
    // No limit is checked here: back() and forward() only move entries between the two lists, so
    // their total stays within what visit() allowed.
    m_back.push_back(place());
    showPlace(next);
}

void AppFrame::visit(const Place &next, Entry entry)
{
    const Place current = place();
    // The place already shown: only a quote goes back to its top.
    const bool same = next.route == current.route && (next.route != Route::Quote || next.symbol == current.symbol)
        && (next.route != Route::NewsArticle || next.article == current.article);
    if (same) {
        if (next.route == Route::Quote) {
            m_content->verticalScrollBar()->setValue(0);
            m_content->horizontalScrollBar()->setValue(0);
        }
        return;
    }
    // With Replace the place being left is not remembered. From the watchlist to the sign-in form
    // the back list ends in the watchlist, and it still does after the form has been replaced by
    // the markets.
    if (entry == Entry::Push) {
        m_back.push_back(current);
        // The 51st entry pushes out the oldest one.
        if (m_back.size() > size_t(kHistoryLimit))
            m_back.erase(m_back.begin());
    }
    // A new visit starts a new branch, so the places ahead no longer follow from the one shown.
    m_forward.clear();
    showPlace(next);
}

void AppFrame::showPlace(const Place &next)
{
    // Worked out before m_route is overwritten just below; afterwards the routes would always
    // compare equal. A missing view is never updated in place.
    const bool inPlace =
        m_view && next.route == m_route && (next.route == Route::Quote || next.route == Route::NewsArticle);
    m_route = next.route;
    m_symbol = next.symbol;
    m_article = next.article;
    if (m_route == Route::Quote) {
        // A quote opens at its top, also when the quote view stays and only the symbol changes.
        m_content->verticalScrollBar()->setValue(0);
        m_content->horizontalScrollBar()->setValue(0);
    }
    if (inPlace) {
        if (auto *quote = qobject_cast<views::QuoteView *>(m_view.data()))
            quote->setSymbol(m_symbol);
        else if (auto *reader = qobject_cast<views::ArticleView *>(m_view.data()); reader && m_article)
            reader->setArticle(*m_article);
        // The route is unchanged here, so the sidebar's mark and routeChanged are left alone; only
        // the header's text can differ.
        updateHeader();
    } else {
        showRoute();
    }
    // Set here and not in createView(), because a reader that stays in place needs a new label
    // too. Callers must have updated the back list before they call showPlace(). "News" for an
    // empty list matches where backRequested then leads.
    if (auto *reader = qobject_cast<views::ArticleView *>(m_view.data()))
        reader->setBackLabel(m_back.empty() ? QStringLiteral("News") : placeName(m_back.back()));
    updateHistoryControls();
    focusView();
}

void AppFrame::updateHistoryControls()
{
    m_backButton->setEnabled(!m_back.empty());
    m_forwardButton->setEnabled(!m_forward.empty());
}

// Works because the move runs to its end inside this call: focusView() reads the flag before it is
// cleared. Calls must not be nested, as the inner one would clear the flag for the outer.
void AppFrame::keepingFocus(const std::function<void()> &move)
{
    m_keepFocus = true;
    move();
    m_keepFocus = false;
}

void AppFrame::focusView()
{
    QWidget *focus = QApplication::focusWidget();
    // The focus stays only on a control outside the content area that can still be used; in all
    // other cases it moves into the view.
    if (m_keepFocus && focus && focus->isEnabled() && focus->isVisible() && !m_content->isAncestorOf(focus))
        return;
    const Qt::FocusReason reason = m_pointerInput ? Qt::MouseFocusReason : Qt::OtherFocusReason;
    for (QWidget *stop : tabStops(m_view)) {
        // Asks whether the stop would show if the view did. isVisible() would be false for every
        // stop while the window itself is not on screen yet.
        if (stop->isVisibleTo(m_view)) {
            stop->setFocus(reason);
            return;
        }
    }
    // A view with nothing to press yet (still loading): the content area itself, which says
    // which view it is and scrolls with the keys.
    m_content->setFocus(reason);
}

void AppFrame::showRoute()
{
    // The old view goes with everything it holds. It may be the sender of the signal that got
    // us here, so it is cut off from the frame's signals now and deleted once that signal has
    // returned. It stays the frame's child meanwhile: its answers and timers reach into what the
    // frame owns, so it must not outlive the frame.
    if (QWidget *old = m_content->takeWidget()) {
        old->disconnect(this);
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    // The old view has to be out of the content area by now: setWidget() deletes at once whatever
    // widget the area still holds, even one in the middle of emitting a signal. The new view may
    // be null, which leaves the area empty.
    m_view = createView();
    if (m_view)
        m_content->setWidget(m_view);
    m_sidebar->setCurrentRoute(m_route);
    updateHeader();
    // Sent last, so that a listener finds the new view, the sidebar and the header already in
    // step.
    Q_EMIT routeChanged(m_route);
}

// Builds a fresh view for m_route on each call, so nothing a former view held in its widgets
// carries over. The view has no parent until showRoute() hands it to the content area, which then
// owns it.
QWidget *AppFrame::createView()
{
    using namespace views;
    switch (m_route) {
    case Route::Home: {
        auto *view = new MarketsView(m_context);
        connect(view, &MarketsView::symbolPicked, this, &AppFrame::openQuote);
        connect(view, &MarketsView::articleOpened, this, &AppFrame::openArticle);
        connect(view, &MarketsView::newsRequested, this, [this] { goTo(Route::News); });
        return view;
    }
    case Route::Quote: {
        auto *view = new QuoteView(m_context, m_symbol);
        connect(view, &QuoteView::articleOpened, this, &AppFrame::openArticle);
        connect(view, &QuoteView::symbolPicked, this, &AppFrame::openQuote);
        return view;
    }
    case Route::News: {
        auto *view = new NewsView(m_context);
        connect(view, &NewsView::articleOpened, this, &AppFrame::openArticle);
        return view;
    }
    case Route::NewsArticle: {
        // The route can be asked for before an article has been opened; there is nothing to show
        // then.
        if (!m_article)
            return nullptr;
        auto *view = new ArticleView(m_context);
        view->setArticle(*m_article);
        connect(view, &ArticleView::backToNews, this, [this] { goTo(Route::News); });
        // With no history the reader still has a way out, to the news list.
        connect(view, &ArticleView::backRequested, this, [this] { canGoBack() ? back() : goTo(Route::News); });
        connect(view, &ArticleView::articleOpened, this, &AppFrame::openArticle);
        return view;
    }
    case Route::Watchlist: {
        auto *view = new WatchlistView(m_context);
        connect(view, &WatchlistView::symbolPicked, this, &AppFrame::openQuote);
        return view;
    }
    case Route::Portfolio: {
        auto *view = new PortfolioView(m_context);
        connect(view, &PortfolioView::symbolPicked, this, &AppFrame::openQuote);
        connect(view, &PortfolioView::signInRequested, this, [this] { goTo(Route::SignIn); });
        return view;
    }
    case Route::Alerts:
        return new AlertsView(m_context);
    case Route::Settings:
        return new SettingsView(m_context);
    case Route::Download:
        return new ShareView(m_context);
    case Route::SignIn: {
        auto *view = new SignInView(m_context);
        // Back from the markets after signing in leads to where the user was before, not to the form.
        connect(view, &SignInView::succeeded, this, [this] {
            visit({Route::Home, m_symbol, m_article}, Entry::Replace);
        });
        connect(view, &SignInView::registerRequested, this, [this] { goTo(Route::Register); });
        return view;
    }
    case Route::Register: {
        auto *view = new RegisterView(m_context);
        connect(view, &RegisterView::succeeded, this, [this] {
            // As after signing in, the form just completed is not added to the back list.
            visit({Route::Home, m_symbol, m_article}, Entry::Replace);
        });
        connect(view, &RegisterView::signInRequested, this, [this] { goTo(Route::SignIn); });
        return view;
    }
    }
    return nullptr;
}

// Navigation entries lend their own labels, and the remaining routes are named below. The last
// branch catches everything left over, so a new route outside the navigation needs its own case or
// it will be called "Register".
QString AppFrame::placeName(const Place &where) const
{
    for (const auto *entries : {&mainNavigation(), &moreNavigation()}) {
        for (const NavEntry &entry : *entries) {
            if (entry.route == where.route)
                return entry.label;
        }
    }
    return where.route == Route::Quote      ? where.symbol
        : where.route == Route::NewsArticle ? QStringLiteral("Article")
        : where.route == Route::SignIn      ? QStringLiteral("Sign in")
                                            : QStringLiteral("Register");
}

void AppFrame::updateHeader()
{
    // The symbol needs no change of case: openQuote() has already put it in capitals.
    m_routeLabel->setText(m_route == Route::Quote ? m_symbol : routeId(m_route).toUpper());
    // The content area ("Content") describes what it shows, so that a screen reader says where it is.
    m_content->setAccessibleDescription(placeName(place()));
}

} // namespace veltroa::frame
