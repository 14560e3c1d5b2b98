// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

class QLabel;

namespace veltroa::host {
class Clock;
class KeyValueStore;
class Timer;
}

namespace veltroa::state {
class PriceStore;
}

namespace veltroa::ui {
class TextLink;
}

namespace veltroa::frame {

// One quiet line under the header while prices cannot be fetched: what happened and since when,
// that the figures shown are the last known ones, and when the next try comes, with "Retry now";
// and, while the service has not answered once in this run, which service was tried, with
// "Open Settings". It follows the price store alone, and goes when prices come again.
class FeedNotice final : public QWidget
{
    Q_OBJECT
public:
    FeedNotice(state::PriceStore &prices, host::KeyValueStore &store, host::Clock &clock, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    ui::TextLink *retryLink() const { return m_retry; }
    ui::TextLink *settingsLink() const { return m_settings; }

Q_SIGNALS:
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    state::PriceStore &m_prices;
    host::KeyValueStore &m_store;
    host::Clock &m_clock;
    // Counts the seconds to the next try down while the line shows.
    host::Timer *m_countdown;
    QLabel *m_text;
    ui::TextLink *m_retry;
    ui::TextLink *m_settings;
};

} // namespace veltroa::frame
