#pragma once

#include "service/records.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace veltroa::ui {
class DataTable;
}

namespace veltroa::views {

// One list of the day's movers: symbol, name, last price and change, in the service's order;
// "Unavailable." when the list is empty.
class MoversTable final : public QWidget
{
    Q_OBJECT
public:
    explicit MoversTable(const QString &title, QWidget *parent = nullptr);

    void setItems(const QList<service::Quote> &items);

    QString countText() const;
    ui::DataTable *table() const { return m_table; }
    bool showsUnavailable() const;
    // The height of a table with no items, as one is built.
    static int emptyHeight();

Q_SIGNALS:
    void symbolPicked(const QString &symbol);

private:
    QLabel *m_count;
    ui::DataTable *m_table;
    QWidget *m_unavailable;
};

} // namespace veltroa::views
