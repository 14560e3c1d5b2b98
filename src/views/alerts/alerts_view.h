// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "state/local_lists.h"
#include "views/common/view_context.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace veltroa::ui {
class Button;
class TableView;
}

namespace veltroa::views {

class CsvActions;
class UndoLine;

// "AAPL is already above 150; you will be told when it crosses again".
QString alreadyPastText(const state::PriceAlert &alert);
// A firing time in the default date-and-time format of the system locale, seconds included.
QString firedAtText(qint64 msSinceEpoch);

// The alerts route: the permission banner, the form that adds a price or move alert, the stored
// alerts with their state, and the history of firings, newest first. The list is read when the view is shown, replaced by what each add or
// remove returns, and read again whenever the alert engine has stored what a check found.
// "Add" first asks the service whether the symbol is an instrument, and adds nothing when not.
class AlertsView final : public QWidget
{
    Q_OBJECT
public:
    explicit AlertsView(const ViewContext &context, QWidget *parent = nullptr);
    ~AlertsView() override;

    const QList<state::PriceAlert> &alerts() const { return m_alerts; }
    // "granted", "default", "denied", "prompt" or "prompt-with-rationale".
    QString permissionState() const { return m_permission; }
    UndoLine *undoLine() const { return m_undo; }
    // Export as CSV; none without a file chooser.
    CsvActions *csvActions() const { return m_csv; }

public Q_SLOTS:
    // As a fresh visit: the stored list and the permission state again. The form keeps its text.
    void refresh();

private:
    QWidget *buildBanner();
    QWidget *buildForm();
    QWidget *buildList();
    QWidget *buildHistory();
    void showHistory();
    void clearHistory();
    void setPermission(const QString &state);
    void enableNotifications();
    void add();
    // False when the store refused the alert (and the form says so).
    bool store(const state::PriceAlert &fields, const std::optional<service::Quote> &quote);
    void followEngine();
    void remove(const QString &id);
    void putBack(const state::PriceAlert &alert, qsizetype position);
    void showAlerts(const QList<state::PriceAlert> &alerts);
    // Says on the form's error line what is wrong, until the list next changes.
    void showError(const QString &text);
    void showStoreFailure(const QString &text);

    const ViewContext &m_context;
    QList<state::PriceAlert> m_alerts;
    QString m_permission;

    QWidget *m_banner = nullptr;
    QLineEdit *m_symbol = nullptr;
    QComboBox *m_direction = nullptr;
    QLineEdit *m_price = nullptr;
    ui::Button *m_add = nullptr;
    QLabel *m_failure = nullptr;
    QVBoxLayout *m_rows = nullptr;
    // In the order of the rows.
    QList<QWidget *> m_removeButtons;
    UndoLine *m_undo = nullptr;
    ui::TableView *m_history = nullptr;
    QLabel *m_noHistory = nullptr;
    ui::Button *m_clearHistory = nullptr;
    // The rows, in order; each one is an alert's row.
    QList<QWidget *> m_rowWidgets;
    // A symbol is being checked before its alert is added.
    bool m_checking = false;
    // The alert off the screen while its removal waits out the undo time.
    std::optional<QString> m_removing;
    CsvActions *m_csv = nullptr;
};

} // namespace veltroa::views
