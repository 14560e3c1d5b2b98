// SPDX-License-Identifier: Apache-2.0
#include "frame/account_block.h"

#include "state/account_session.h"
#include "ui/elided_label.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/text_link.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

namespace veltroa::frame {

namespace {

using ui::PaletteRole;
using ui::ThemePalette;

// Shows one of two parts, the signed-in user or the sign-in and register buttons, both built once
// by the AccountBlock constructor. The session's changed signal drives showUser(), which picks the
// part, so the sign-out link only asks the session and touches no widget itself. The two buttons
// do not navigate either: they emit routeRequested, and the route that is then shown comes back
// through setCurrentRoute(), which makes the matching button draw itself stronger.
constexpr int kButtonHeight = 28;

QColor role(PaletteRole paletteRole)
{
    return ThemePalette::color(paletteRole);
}

// A tooltip shows rich text when its text looks like markup; the service's text never may.
QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping makes a bold tag in the text appear as its literal characters instead of taking
    // effect. The pre style keeps runs of spaces and stops a rich text tooltip from wrapping.
    return u"<p style='white-space:pre'>" + text.toHtmlEscaped() + u"</p>";
}

} // namespace

AccountButton::AccountButton(const QString &text, QWidget *parent)
    : PaintedButton(parent)
{
    setText(text);
    setFont(ui::captionFont(11));
    setFixedHeight(kButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AccountButton::setCurrent(bool current)
{
    m_current = current;
    update();
}

// Being current wins over hovering, so the pointer does not change the border of the button whose
// route is shown.
QColor AccountButton::borderColor() const
{
    if (m_current)
        return role(PaletteRole::Fg2);
    return role(isHovered() ? PaletteRole::Fg3 : PaletteRole::BorderStrong);
}

QColor AccountButton::textColor() const
{
    return role(m_current ? PaletteRole::Fg : PaletteRole::Fg2);
}

QSize AccountButton::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text().toUpper()) + 16, kButtonHeight};
}

// A minimum width of 0 lets the two buttons shrink below their text instead of forcing the column
// wider.
QSize AccountButton::minimumSizeHint() const
{
    return {0, kButtonHeight};
}

void AccountButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the path runs half a pixel inside the edge and
    // the stroke fills exactly the outermost pixels. The radius gives up the same half pixel,
    // which leaves the outer corner at radiusSmall.
    const qreal radius = ui::metrics::radiusSmall - 0.5;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setFont(font());
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // The ring's path lies one pixel inside the border's (1.5 against 0.5), and its radius is one
    // less to keep the two curves parallel.
    paintFocusRing(painter, QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius - 1);
}

AccountBlock::AccountBlock(state::AccountSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("accountContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_signedIn = new QWidget(this);
    m_signedIn->setObjectName(QStringLiteral("signedIn"));
    auto *user = new QVBoxLayout(m_signedIn);
    user->setContentsMargins(8, 4, 8, 4);
    user->setSpacing(0);
    auto *heading = ui::plainLabel(QStringLiteral("Signed in"), ui::captionFont(10), PaletteRole::Fg3, m_signedIn);
    m_userLabel = new ui::ElidedLabel(QString(), m_signedIn);
    m_userLabel->setObjectName(QStringLiteral("accountUser"));
    ui::setTextStyle(m_userLabel, ui::bodyFont(12), role(PaletteRole::Fg));
    m_signOut = new ui::TextLink(QStringLiteral("Sign out"), role(PaletteRole::Fg3), role(PaletteRole::Loss), false,
                                 m_signedIn);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setFont(ui::captionFont(10));
    user->addWidget(heading);
    user->addWidget(m_userLabel);
    user->addSpacing(8);
    user->addWidget(m_signOut, 0, Qt::AlignLeft);
    layout->addWidget(m_signedIn);
    // Signing out leaves the route as it is.
    connect(m_signOut, &ui::TextLink::clicked, this, [this] { m_session.signOut(); });

    m_signedOut = new QWidget(this);
    m_signedOut->setObjectName(QStringLiteral("signedOut"));
    auto *buttons = new QHBoxLayout(m_signedOut);
    buttons->setContentsMargins(4, 0, 4, 0);
    buttons->setSpacing(6);
    m_signInButton = new AccountButton(QStringLiteral("Sign in"), m_signedOut);
    m_signInButton->setObjectName(QStringLiteral("accountSignIn"));
    m_registerButton = new AccountButton(QStringLiteral("Register"), m_signedOut);
    m_registerButton->setObjectName(QStringLiteral("accountRegister"));
    // Equal stretch gives both buttons the same width, whatever their texts need.
    buttons->addWidget(m_signInButton, 1);
    buttons->addWidget(m_registerButton, 1);
    layout->addWidget(m_signedOut);
    connect(m_signInButton, &AccountButton::clicked, this, [this] { Q_EMIT routeRequested(Route::SignIn); });
    connect(m_registerButton, &AccountButton::clicked, this, [this] { Q_EMIT routeRequested(Route::Register); });

    // The user alone decides; the session's loading flag does not.
    connect(&m_session, &state::AccountSession::changed, this, &AccountBlock::showUser);
    // The signal reports only later changes; without this first call both parts would show until
    // one came.
    showUser();
}

// A route other than these two clears both buttons.
void AccountBlock::setCurrentRoute(Route route)
{
    m_signInButton->setCurrent(route == Route::SignIn);
    m_registerButton->setCurrent(route == Route::Register);
}

void AccountBlock::showUser()
{
    const auto &user = m_session.user();
    m_signedIn->setVisible(user.has_value());
    m_signedOut->setVisible(!user.has_value());
    // The labels are emptied although their part is hidden, so nothing of the last user stays in
    // them.
    if (!user) {
        m_userLabel->setText(QString());
        m_userLabel->setToolTip(QString());
        return;
    }
    // A missing name and an empty one both fall back to the email address, which the tooltip gives
    // in either case.
    m_userLabel->setText(user->name && !user->name->isEmpty() ? *user->name : user->email);
    m_userLabel->setToolTip(plainToolTip(user->email));
}

} // namespace veltroa::frame
