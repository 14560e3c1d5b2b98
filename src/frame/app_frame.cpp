#include "frame/app_frame.h"

#include "frame/account_block.h"
#include "frame/search_box.h"
#include "frame/sidebar.h"
#include "host/facilities.h"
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

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace veltroa::frame {

namespace {

using ui::PaletteRole;
using ui::ThemePalette;

class HeaderStrip final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::withOpacity(ThemePalette::color(PaletteRole::Bg), 0.9));
        painter.fillRect(QRect(0, height() - 1, width(), 1), ThemePalette::color(PaletteRole::Border));
    }
};

} // namespace

AppFrame::AppFrame(host::Facilities &facilities, QWidget *parent)
    : QWidget(parent)
    , m_facilities(facilities)
    , m_requestEnvironment(facilities.store, facilities.secrets)
    , m_service(facilities.http, m_requestEnvironment)
    , m_session(m_service, facilities.store, facilities.secrets)
    , m_context{m_service, facilities.store, facilities.secrets, facilities.clock, facilities.opener,
                facilities.notifications, m_session, facilities.images}
{
    setObjectName(QStringLiteral("appFrame"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, ThemePalette::color(PaletteRole::Bg));
    setPalette(background);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    m_sidebar = new Sidebar(this);
    connect(m_sidebar, &Sidebar::routeRequested, this, &AppFrame::goTo);
    columns->addWidget(m_sidebar);
    m_accountBlock = new AccountBlock(m_session, m_sidebar->accountBlock());
    m_sidebar->accountBlock()->layout()->addWidget(m_accountBlock);
    connect(m_accountBlock, &AccountBlock::routeRequested, this, &AppFrame::goTo);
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
    m_searchSlot = new QWidget(header);
    m_searchSlot->setObjectName(QStringLiteral("searchSlot"));
    m_searchSlot->setMaximumWidth(448);
    m_searchSlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *searchLayout = new QHBoxLayout(m_searchSlot);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    auto *search = new SearchBox(m_service, facilities.clock, m_searchSlot);
    connect(search, &SearchBox::picked, this, &AppFrame::openQuote);
    searchLayout->addWidget(search);
    headerRow->addWidget(m_searchSlot, 1);
    headerRow->addStretch(0);
    m_routeLabel = new QLabel(header);
    m_routeLabel->setObjectName(QStringLiteral("routeLabel"));
    m_routeLabel->setTextFormat(Qt::PlainText);
    ui::setTextStyle(m_routeLabel, ui::captionFont(11), ThemePalette::color(PaletteRole::Fg3));
    headerRow->addWidget(m_routeLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(header);

    m_content = new QScrollArea(main);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setWidgetResizable(true);
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rows->addWidget(m_content, 1);

    showRoute();
}

AppFrame::~AppFrame() = default;

QString AppFrame::routeLabelText() const
{
    return m_routeLabel->text();
}

void AppFrame::openQuote(const QString &symbol)
{
    m_symbol = symbol.toUpper();
    if (m_route == Route::Quote) {
        if (auto *quote = qobject_cast<views::QuoteView *>(m_view.data()))
            quote->setSymbol(m_symbol);
        updateHeader();
        return;
    }
    m_route = Route::Quote;
    showRoute();
}

void AppFrame::openArticle(const QString &uuid)
{
    m_article = uuid;
    if (m_route == Route::NewsArticle && m_view) {
        if (auto *reader = qobject_cast<views::ArticleView *>(m_view.data()))
            reader->setArticle(uuid);
        return;
    }
    m_route = Route::NewsArticle;
    showRoute();
}

void AppFrame::goTo(Route route)
{
    if (route == m_route)
        return;
    m_route = route;
    showRoute();
}

void AppFrame::showRoute()
{
    // The old view goes with everything it holds. It may be the sender of the signal that got
    // us here, so it is cut off from the frame now and deleted once that signal has returned.
    if (QWidget *old = m_content->takeWidget()) {
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    m_view = createView();
    if (m_view)
        m_content->setWidget(m_view);
    m_sidebar->setCurrentRoute(m_route);
    updateHeader();
    Q_EMIT routeChanged(m_route);
}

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
        auto *view = new QuoteView;
        view->setSymbol(m_symbol);
        connect(view, &QuoteView::articleOpened, this, &AppFrame::openArticle);
        return view;
    }
    case Route::News: {
        auto *view = new NewsView(m_context);
        connect(view, &NewsView::articleOpened, this, &AppFrame::openArticle);
        return view;
    }
    case Route::NewsArticle: {
        if (!m_article)
            return nullptr;
        auto *view = new ArticleView(m_context);
        view->setArticle(*m_article);
        connect(view, &ArticleView::backToNews, this, [this] { goTo(Route::News); });
        connect(view, &ArticleView::articleOpened, this, &AppFrame::openArticle);
        return view;
    }
    case Route::Watchlist: {
        auto *view = new WatchlistView;
        connect(view, &WatchlistView::symbolPicked, this, &AppFrame::openQuote);
        return view;
    }
    case Route::Portfolio: {
        auto *view = new PortfolioView;
        connect(view, &PortfolioView::symbolPicked, this, &AppFrame::openQuote);
        connect(view, &PortfolioView::signInRequested, this, [this] { goTo(Route::SignIn); });
        return view;
    }
    case Route::Alerts:
        return new AlertsView;
    case Route::Settings:
        return new SettingsView;
    case Route::Download:
        return new ShareView;
    case Route::SignIn: {
        auto *view = new SignInView(m_context);
        connect(view, &SignInView::succeeded, this, [this] { goTo(Route::Home); });
        connect(view, &SignInView::registerRequested, this, [this] { goTo(Route::Register); });
        return view;
    }
    case Route::Register: {
        auto *view = new RegisterView(m_context);
        connect(view, &RegisterView::succeeded, this, [this] { goTo(Route::Home); });
        connect(view, &RegisterView::signInRequested, this, [this] { goTo(Route::SignIn); });
        return view;
    }
    }
    return nullptr;
}

void AppFrame::updateHeader()
{
    m_routeLabel->setText(m_route == Route::Quote ? m_symbol : routeId(m_route).toUpper());
}

} // namespace veltroa::frame
