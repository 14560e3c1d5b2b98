// SPDX-License-Identifier: Apache-2.0
#include "views/account/sign_in_view.h"

#include "state/account_session.h"
#include "state/persisted_state.h"
#include "views/account/account_form.h"
#include "ui/text_link.h"
#include "views/common/view_context.h"

#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace veltroa::views {

// Signs the user in with an email and a password through the account session. The constructor
// builds the fields in an AccountForm and connects its submitted signal to submit(), which checks
// that both are filled, marks the form busy and starts the request. The reply clears the busy
// state before it emits succeeded() or shows an error, so a failed attempt can be repeated. The
// context is kept by reference and has to outlive the view.
SignInView::SignInView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("signInView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new AccountForm(QStringLiteral("Sign in"), QStringLiteral("Sign in"),
                             QString::fromUtf8("Signing in\u2026"), this);
    layout->addWidget(m_form);

    using Kind = AccountForm::FieldKind;
    m_email = m_form->addField(QStringLiteral("email"), QStringLiteral("Email"), Kind::Email, QStringLiteral("email"));
    m_password = m_form->addField(QStringLiteral("password"), QStringLiteral("Password"), Kind::Password,
                                  QStringLiteral("current-password"));
    ui::TextLink *link = m_form->setSwitchRow(QStringLiteral("New here?"), QStringLiteral("Create an account"));
    connect(link, &ui::TextLink::clicked, this, &SignInView::registerRequested);
    // Names the service the account lives on: the host every request goes to now. A setting
    // that names no host names nothing.
    if (const QString host = QUrl(state::serviceBaseUrl(m_context.store)).host(); !host.isEmpty())
        m_form->setNote(u"Synced with " + host);

    connect(m_form, &AccountForm::submitted, this, &SignInView::submit);
}

void SignInView::submit()
{
    // Enter in a field arrives here even while a request is running; this keeps a second one from
    // starting.
    if (m_form->isBusy())
        return;
    m_form->setError(std::nullopt);
    const QString email = m_email->text().trimmed();
    // Not trimmed, unlike the email: blanks may belong to the password, so one made of blanks
    // alone passes the check below.
    const QString password = m_password->text();
    if (email.isEmpty() || password.isEmpty()) {
        m_form->setError(QStringLiteral("Email and password required"));
        return;
    }
    m_form->setBusy(true);
    m_context.session.signIn(email, password, this, [this](service::ServiceResult<service::Done> result) {
        m_form->setBusy(false);
        if (result) {
            Q_EMIT succeeded();
            return;
        }
        m_form->setError(service::displayMessage(result.failure()).value_or(QStringLiteral("Sign in failed")));
    });
}

} // namespace veltroa::views
