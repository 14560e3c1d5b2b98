// SPDX-License-Identifier: Apache-2.0
#include "views/common/price_feed.h"

#include "state/price_store.h"

#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QWidget>

namespace veltroa::views {

namespace {

// Keeps a subscription active exactly while its view can be seen.
class VisibilityFollower final : public QObject
{
public:
    // The subscription is the parent, so the follower is deleted with it and m_subscription stays
    // valid for the follower's whole life.
    VisibilityFollower(state::PriceSubscription *subscription, QWidget *view)
        : QObject(subscription)
        , m_subscription(subscription)
        , m_view(view)
    {
        view->installEventFilter(this);
        // Minimising is reported to the top-level window and not to the view inside it, so both
        // are watched.
        view->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // After a move to another window the old one still has this filter; its events are
            // ignored here because it is no longer the view's window.
            if (watched == m_view || watched == m_view->window()) {
                // A view is built before it is first shown, and asks from the start.
                m_shown = m_shown || m_view->isVisible();
                // Before the first showing this is true whatever the visibility. Once shown, the
                // view has to be visible in a window that is not minimised, so switching to
                // another page pauses the subscription and coming back resumes it.
                m_subscription->setActive(!m_shown || (m_view->isVisible() && !m_view->window()->isMinimized()));
            }
            break;
        case QEvent::ParentChange:
            if (watched == m_view)
                m_view->window()->installEventFilter(this);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    state::PriceSubscription *m_subscription;
    QWidget *m_view;
    bool m_shown = false;
};

} // namespace

state::PriceSubscription *subscribePrices(state::PriceStore &prices, QWidget *view, std::chrono::milliseconds period,
                                          const QStringList &symbols)
{
    state::PriceSubscription *subscription = prices.subscribe(view, period, symbols);
    // Not a leak: the subscription owns the follower.
    new VisibilityFollower(subscription, view);
    return subscription;
}

QString clockTime(qint64 ms, qint64 nowMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Calendar days are compared, not elapsed hours: at 00:10 a time twenty minutes earlier
    // already shows its date. The English locale keeps month names the same whatever the system
    // language.
    if (at.date() == now.date())
        return english.toString(at.time(), u"HH:mm");
    return english.toString(at, u"MMM d, HH:mm");
}

QString feedStateText(const state::PriceStore &prices, qint64 nowMs)
{
    switch (prices.state()) {
    case state::FeedState::Live:
        return QStringLiteral("Live");
    case state::FeedState::Waiting:
        return QStringLiteral("Connecting…");
    case state::FeedState::Reconnecting:
        return QStringLiteral("Reconnecting…");
    case state::FeedState::Offline:
        // Leaves the switch for the return below, the one state whose text needs a time.
        break;
    }
    return u"Offline since " + clockTime(prices.failingSinceMs(), nowMs);
}

} // namespace veltroa::views
