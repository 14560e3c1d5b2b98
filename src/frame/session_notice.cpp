// SPDX-License-Identifier: Apache-2.0
#include "frame/session_notice.h"

#include "state/account_session.h"
#include "ui/text_link.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace veltroa::frame {

using ui::PaletteRole;
using ui::ThemePalette;

SessionNotice::SessionNotice(state::AccountSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    // The widget keeps a plain reference to the session, so the session must outlive it.
    setObjectName(QStringLiteral("sessionNotice"));
    setFixedHeight(28);
    const QFont font = ui::bodyFont(ui::metrics::extraSmallTextPx);
    auto *row = new QHBoxLayout(this);
    // The widget is 28 px high and paintEvent() draws its line at y = 27. The bottom margin of 1
    // keeps the labels off that row.
    row->setContentsMargins(16, 0, 16, 1);
    // The gap is one space wide in the notice's own font, so the text and the link read as one
    // sentence.
    row->setSpacing(QFontMetrics(font).horizontalAdvance(u' '));

    m_text = new QLabel(QStringLiteral("Your session has ended."), this);
    m_text->setObjectName(QStringLiteral("sessionNoticeText"));
    m_text->setTextFormat(Qt::PlainText);
    ui::setTextStyle(m_text, font, ThemePalette::color(PaletteRole::Fg2));
    const QColor accent = ThemePalette::color(PaletteRole::Accent);
    m_signIn = new ui::TextLink(QStringLiteral("Sign in again"), accent, accent, true, this);
    m_signIn->setObjectName(QStringLiteral("signInAgain"));
    m_signIn->setFont(font);
    m_dismiss = new ui::TextLink(QStringLiteral("\u2715"), ThemePalette::color(PaletteRole::Fg3),
                                 ThemePalette::color(PaletteRole::Fg), false, this);
    m_dismiss->setObjectName(QStringLiteral("dismissSessionNotice"));
    m_dismiss->setFont(font);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    row->addWidget(m_text);
    row->addWidget(m_signIn);
    row->addStretch(1);
    row->addWidget(m_dismiss);

    connect(m_signIn, &ui::TextLink::clicked, this, &SessionNotice::signInRequested);
    // Dismissing only tells the session. Visibility is set in follow() alone, from what the
    // session then reports.
    connect(m_dismiss, &ui::TextLink::clicked, this, [this] { m_session.dismissEnded(); });
    connect(&m_session, &state::AccountSession::changed, this, &SessionNotice::follow);
    // The signal covers later changes only; this call takes in a session that had already ended.
    // It also hides the notice explicitly otherwise, so showing the parent does not bring it up.
    follow();
}

void SessionNotice::follow()
{
    setVisible(m_session.endedByRefusal());
}

void SessionNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::color(PaletteRole::Surface));
    painter.fillRect(QRect(0, height() - 1, width(), 1), ThemePalette::color(PaletteRole::Border));
}

} // namespace veltroa::frame
