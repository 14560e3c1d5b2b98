// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

class QLabel;

namespace veltroa::state {
class AccountSession;
}

namespace veltroa::ui {
class TextLink;
}

namespace veltroa::frame {

// One quiet line under the header while the service has ended the session by refusing its token:
// "Your session has ended.", the action "Sign in again" and a "✕" that dismisses it. It follows the
// session alone, so signing in again takes it away.
class SessionNotice final : public QWidget
{
    Q_OBJECT
public:
    explicit SessionNotice(state::AccountSession &session, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    ui::TextLink *signInLink() const { return m_signIn; }
    ui::TextLink *dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void signInRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    state::AccountSession &m_session;
    QLabel *m_text;
    ui::TextLink *m_signIn;
    ui::TextLink *m_dismiss;
};

} // namespace veltroa::frame
