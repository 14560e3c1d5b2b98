// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

class QLineEdit;

namespace veltroa::views {

class AccountForm;
struct ViewContext;

// The route "signin": e-mail and password, signed in through the account session.
class SignInView final : public QWidget
{
    Q_OBJECT
public:
    explicit SignInView(const ViewContext &context, QWidget *parent = nullptr);

    AccountForm *form() const { return m_form; }

public Q_SLOTS:
    void submit();

Q_SIGNALS:
    void succeeded();
    void registerRequested();

private:
    const ViewContext &m_context;
    AccountForm *m_form;
    QLineEdit *m_email;
    QLineEdit *m_password;
};

} // namespace veltroa::views
