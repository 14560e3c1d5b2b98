// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/route.h"
#include "ui/painted_button.h"
#include "ui/text_link.h"

#include <QColor>
#include <QWidget>

namespace veltroa::state {
class AccountSession;
}

namespace veltroa::ui {
class ElidedLabel;
}

namespace veltroa::frame {

// "Sign in" or "Register" at the foot of the navigation column; drawn stronger while its route
// is shown.
class AccountButton final : public ui::PaintedButton
{
    Q_OBJECT
public:
    AccountButton(const QString &text, QWidget *parent = nullptr);

    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    QColor borderColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_current = false;
};

// The account block of the navigation column. It follows the session's user alone: the signed-in
// user with "Sign out", or the "Sign in" and "Register" buttons.
class AccountBlock final : public QWidget
{
    Q_OBJECT
public:
    explicit AccountBlock(state::AccountSession &session, QWidget *parent = nullptr);

    QWidget *signedInPart() const { return m_signedIn; }
    QWidget *signedOutPart() const { return m_signedOut; }
    ui::ElidedLabel *userLabel() const { return m_userLabel; }
    ui::TextLink *signOutButton() const { return m_signOut; }
    AccountButton *signInButton() const { return m_signInButton; }
    AccountButton *registerButton() const { return m_registerButton; }

public Q_SLOTS:
    void setCurrentRoute(veltroa::frame::Route route);

Q_SIGNALS:
    void routeRequested(veltroa::frame::Route route);

private:
    void showUser();

    state::AccountSession &m_session;
    QWidget *m_signedIn;
    ui::ElidedLabel *m_userLabel;
    ui::TextLink *m_signOut;
    QWidget *m_signedOut;
    AccountButton *m_signInButton;
    AccountButton *m_registerButton;
};

} // namespace veltroa::frame
