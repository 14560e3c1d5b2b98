// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

class QLineEdit;

namespace veltroa::views {

class AccountForm;
struct ViewContext;

// The route "register": optional name, e-mail and password; creates the account and signs in.
class RegisterView final : public QWidget
{
    Q_OBJECT
public:
    explicit RegisterView(const ViewContext &context, QWidget *parent = nullptr);

    AccountForm *form() const { return m_form; }

public Q_SLOTS:
    void submit();

Q_SIGNALS:
    void succeeded();
    void signInRequested();

private:
    const ViewContext &m_context;
    AccountForm *m_form;
    QLineEdit *m_name;
    QLineEdit *m_email;
    QLineEdit *m_password;
};

} // namespace veltroa::views
