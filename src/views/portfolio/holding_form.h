// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"

#include <QStringView>
#include <QWidget>

#include <optional>

class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace veltroa::host {
class Clock;
}

namespace veltroa::ui {
class Button;
}

namespace veltroa::views {

class PurchaseDateEdit;

// The longest decimal number at the start of a text, as a browser's parseFloat reads it: leading
// white space skipped, then a sign, digits with an optional point, an optional exponent, or
// "Infinity"; whatever follows is ignored. "12abc" reads 12, "1e309" reads infinity, and a text
// that does not begin with a number reads NaN. `end` is where the number stopped in the text.
struct LeadingNumber
{
    double value;
    qsizetype end;
};
LeadingNumber readLeadingNumber(QStringView text);

// The fields that add a holding: symbol, shares, cost per share, purchase date and notes, with the
// checks that come before anything is sent. The date starts at the user's own today (in the local
// time zone, where a purchase is remembered), and a date after that day is refused.
class HoldingForm final : public QWidget
{
    Q_OBJECT
public:
    explicit HoldingForm(host::Clock &clock, QWidget *parent = nullptr);

    // Five columns (the notes across all of them) instead of one.
    void setWide(bool wide);
    bool isWide() const { return m_wide; }

    std::optional<QString> error() const { return m_error; }
    void setError(const std::optional<QString> &error);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // After a holding was added: empties the symbol, shares, cost and notes fields that still hold
    // what was sent (whatever was typed since stays), and keeps the date.
    void clearSent();

    QLineEdit *symbolField() const { return m_symbol; }
    QLineEdit *sharesField() const { return m_shares; }
    QLineEdit *costField() const { return m_cost; }
    QDateEdit *dateField() const;
    QLineEdit *notesField() const { return m_notes; }
    ui::Button *submitButton() const { return m_submit; }

public Q_SLOTS:
    // The button and Enter in any field: checks the fields and, when they pass, emits submitted.
    // Does nothing while busy.
    void submit();

Q_SIGNALS:
    void submitted(const veltroa::service::NewHolding &holding);

private:
    QWidget *field(const QString &caption, QWidget *input);
    std::optional<service::NewHolding> read();
    void arrange();

    host::Clock &m_clock;
    QLineEdit *m_symbol;
    QLineEdit *m_shares;
    QLineEdit *m_cost;
    PurchaseDateEdit *m_date;
    QLineEdit *m_notes;
    QLabel *m_errorLabel;
    ui::Button *m_submit;
    QGridLayout *m_grid;
    QList<QWidget *> m_cells;
    QWidget *m_notesCell = nullptr;
    // The texts as they were sent, to tell them from later typing.
    QStringList m_sent;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_wide = false;
};

} // namespace veltroa::views
