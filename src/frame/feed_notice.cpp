// SPDX-License-Identifier: Apache-2.0
#include "frame/feed_notice.h"

#include "host/clock.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/common/price_feed.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace veltroa::frame {

using namespace std::chrono_literals;
using ui::PaletteRole;
using ui::ThemePalette;

// Builds the row once; follow() decides what it says and whether it shows. The price store,
// key-value store and clock are held by reference, so they must outlive the notice.
FeedNotice::FeedNotice(state::PriceStore &prices, host::KeyValueStore &store, host::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_prices(prices)
    , m_store(store)
    , m_clock(clock)
    , m_countdown(clock.createTimer(this))
{
    setObjectName(QStringLiteral("feedNotice"));
    setMinimumHeight(28);
    const QFont font = ui::bodyFont(ui::metrics::extraSmallTextPx);
    auto *row = new QHBoxLayout(this);
    // The bottom margin is one pixel larger than the top one, because paintEvent() draws the
    // border line in the last pixel row.
    row->setContentsMargins(16, 4, 16, 5);
    row->setSpacing(QFontMetrics(font).horizontalAdvance(u' ') * 2);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("feedNoticeText"));
    // The origin comes from the settings, where anything may have been typed.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    ui::setTextStyle(m_text, font, ThemePalette::color(PaletteRole::Fg2));
    const QColor accent = ThemePalette::color(PaletteRole::Accent);
    m_retry = new ui::TextLink(QStringLiteral("Retry now"), accent, accent, true, this);
    m_retry->setObjectName(QStringLiteral("retryNow"));
    m_retry->setFont(font);
    m_settings = new ui::TextLink(QStringLiteral("Open Settings"), accent, accent, true, this);
    m_settings->setObjectName(QStringLiteral("openSettings"));
    m_settings->setFont(font);
    row->addWidget(m_text, 1);
    row->addWidget(m_retry);
    row->addWidget(m_settings);

    connect(m_retry, &ui::TextLink::clicked, &m_prices, &state::PriceStore::retryNow);
    connect(m_settings, &ui::TextLink::clicked, this, &FeedNotice::settingsRequested);
    // A state change and a countdown tick run the same code, so either way the line is rebuilt
    // from the store's present values.
    connect(&m_prices, &state::PriceStore::stateChanged, this, &FeedNotice::follow);
    connect(m_countdown, &host::Timer::timeout, this, &FeedNotice::follow);
    // Sets the text and visibility for the present state, since stateChanged only tells of later
    // changes.
    follow();
}

void FeedNotice::follow()
{
    const state::FeedState state = m_prices.state();
    const bool failing = state == state::FeedState::Reconnecting || state == state::FeedState::Offline;
    setVisible(failing);
    if (!failing) {
        // A hidden line needs no ticks; a later failing state with a retry time starts the timer
        // again below.
        m_countdown->stop();
        return;
    }
    const qint64 now = m_clock.nowMs();
    QString text = m_prices.hasAnswered()
        ? QString(u"Service unreachable since " + views::clockTime(m_prices.failingSinceMs(), now))
        : QString(u"Cannot reach the service at " + state::serviceOrigin(m_store));
    if (m_prices.knowsAny())
        text += u" — showing last known prices";
    // A retry time of zero or less counts as none: the text then has no countdown part and the
    // ticking stops.
    if (const qint64 next = m_prices.nextRetryMs(); next > 0) {
        // Rounded up, so 2400 ms left reads 3 s and 1 ms still reads 1 s. A retry time already
        // past is held at 0 instead of going negative.
        const auto seconds = qint64(std::ceil(double(std::max<qint64>(0, next - now)) / 1000));
        text += u"; retrying in " + QString::number(seconds) + u" s";
        // follow() runs on each tick and each state change; restarting a running timer here would
        // put off its next tick.
        if (!m_countdown->isActive())
            m_countdown->start(1s);
    } else {
        m_countdown->stop();
    }
    m_text->setText(text);
    // Until the service has answered once, the address itself may be what is wrong.
    m_settings->setVisible(!m_prices.hasAnswered());
}

void FeedNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::color(PaletteRole::Surface));
    painter.fillRect(QRect(0, height() - 1, width(), 1), ThemePalette::color(PaletteRole::Border));
}

} // namespace veltroa::frame
