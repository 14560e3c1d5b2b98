// SPDX-License-Identifier: Apache-2.0
#include "views/account/register_view.h"

#include "state/account_session.h"
#include "views/account/account_form.h"
#include "ui/text_link.h"
#include "views/common/view_context.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace veltroa::views {

namespace {

// Collects an optional name, an email and a password for a new account and passes them to the
// account session. The constructor puts the fields into an AccountForm and connects its submitted
// signal to submit(), which checks the input, marks the form busy and starts the request. The
// reply clears the busy state and then either emits succeeded() or shows an error. The text of the
// length error spells this number out, so the two change together.
constexpr int kMinimumPasswordLength = 8;

}

RegisterView::RegisterView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("registerView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new AccountForm(QStringLiteral("Create account"), QStringLiteral("Create account"),
                             QString::fromUtf8("Creating\u2026"), this);
    layout->addWidget(m_form);

    using Kind = AccountForm::FieldKind;
    m_name =
        m_form->addField(QStringLiteral("name"), QStringLiteral("Name (optional)"), Kind::Text, QStringLiteral("name"));
    m_email = m_form->addField(QStringLiteral("email"), QStringLiteral("Email"), Kind::Email, QStringLiteral("email"));
    m_password = m_form->addField(QStringLiteral("password"), QStringLiteral("Password"), Kind::Password,
                                  QStringLiteral("new-password"));
    ui::TextLink *link = m_form->setSwitchRow(QStringLiteral("Already have one?"), QStringLiteral("Sign in"));
    connect(link, &ui::TextLink::clicked, this, &RegisterView::signInRequested);

    connect(m_form, &AccountForm::submitted, this, &RegisterView::submit);
}

void RegisterView::submit()
{
    // The form sends submitted while busy too, so without this check a second Enter would start a
    // second registration.
    if (m_form->isBusy())
        return;
    m_form->setError(std::nullopt);
    const QString email = m_email->text().trimmed();
    // Blanks count: the password is taken exactly as typed.
    const QString password = m_password->text();
    if (email.isEmpty()) {
        m_form->setError(QStringLiteral("Email required"));
        return;
    }
    // QString::size() counts UTF-16 units: seven plain letters are refused, eight pass, and a
    // character outside the basic plane counts as two.
    if (password.size() < kMinimumPasswordLength) {
        m_form->setError(QStringLiteral("Password must be at least 8 characters"));
        return;
    }
    const QString trimmedName = m_name->text().trimmed();
    // A blank name is passed on as no name at all, not as an empty string.
    const std::optional<QString> name = trimmedName.isEmpty() ? std::nullopt : std::optional(trimmedName);
    m_form->setBusy(true);
    m_context.session.registerAccount(
        email, password, name, this, [this](service::ServiceResult<service::Done> result) {
            m_form->setBusy(false);
            if (result) {
                Q_EMIT succeeded();
                return;
            }
            m_form->setError(service::displayMessage(result.failure()).value_or(QStringLiteral("Registration failed")));
        });
}

} // namespace veltroa::views
