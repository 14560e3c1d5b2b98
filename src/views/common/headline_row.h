// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "ui/painted_button.h"

#include <QStringList>

namespace veltroa::host {
class Clock;
}

namespace veltroa::views {

// The one look of a headline: its age on the left, the title (at most two lines) over the
// publisher on the right. Clicking it, or Enter or Space once Tab has reached it, opens the
// article. Everything from the service is painted as plain text; a screen reader hears title,
// publisher and age as one phrase.
class HeadlineRow final : public ui::PaintedButton
{
    Q_OBJECT
public:
    HeadlineRow(const service::NewsItem &item, const host::Clock &clock, QWidget *parent = nullptr);

    const service::NewsItem &item() const { return m_item; }
    // The age as it reads now.
    QString ageText() const;
    QString titleText() const;
    QString publisherText() const;
    // The title as drawn at a width: at most two lines, the second cut with "…" when more follows.
    QStringList titleLines(int width) const;
    // A symbol shown in a small box between the age and the title (the news feed's watchlist
    // rows); none by default.
    void setTag(const QString &tag);
    QString tag() const { return m_tag; }
    // What a screen reader hears: title, publisher and age.
    QString spokenText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void articleOpened(const QString &uuid);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int ageWidth() const;
    int tagWidth() const;
    int titleWidth(int width) const;

    service::NewsItem m_item;
    const host::Clock &m_clock;
    QString m_tag;
};

} // namespace veltroa::views
