// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/text_link.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace veltroa::ui {
class Button;
}

namespace veltroa::views {

// The look shared by the sign-in and registration views: one centred column holding a panel with
// the fields, the error row, the submit button and the switch row. The views own what it means.
class AccountForm final : public QWidget
{
    Q_OBJECT
public:
    enum class FieldKind { Text, Email, Password };

    AccountForm(const QString &title, const QString &submitText, const QString &busyText, QWidget *parent = nullptr);

    // A captioned input; `autofill` names what the platform may fill in ("email", "current-password").
    QLineEdit *addField(const QString &name, const QString &caption, FieldKind kind, const QString &autofill);
    // "New here?" and a link; the link never submits the form.
    ui::TextLink *setSwitchRow(const QString &question, const QString &linkText);
    // One centred line under the panel.
    QLabel *setNote(const QString &text);

    std::optional<QString> error() const { return m_error; }
    void setError(const std::optional<QString> &error);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    ui::Button *submitButton() const { return m_submit; }

Q_SIGNALS:
    // The submit button or Enter in any input; sent while busy too, the view decides.
    void submitted();

protected:
    // The first field takes the focus when the form is first shown.
    void showEvent(QShowEvent *event) override;

private:
    QVBoxLayout *m_column;
    QVBoxLayout *m_rows;
    QLabel *m_errorLabel;
    ui::Button *m_submit;
    QString m_submitText;
    QString m_busyText;
    std::optional<QString> m_error;
    int m_fields = 0;
    QLineEdit *m_firstField = nullptr;
    bool m_openedOnce = false;
    bool m_busy = false;
};

} // namespace veltroa::views
