#pragma once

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
}

namespace veltroa::views {

class UndoLine;

// A firing time in the default date-and-time format of the system locale, seconds included.
QString firedAtText(qint64 msSinceEpoch);

// The alerts route: the permission banner, the form that adds a price alert and the stored
// alerts with their state. The list is read when the view is shown and replaced by what each add
// or remove returns; firings stored meanwhile show on the next change or visit.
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

public Q_SLOTS:
    // As a fresh visit: the stored list and the permission state again. The form keeps its text.
    void refresh();

private:
    QWidget *buildBanner();
    QWidget *buildForm();
    QWidget *buildList();
    void setPermission(const QString &state);
    void enableNotifications();
    void add();
    void remove(const QString &id);
    void putBack(const state::PriceAlert &alert, qsizetype position);
    void showAlerts(const QList<state::PriceAlert> &alerts);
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
};

} // namespace veltroa::views
