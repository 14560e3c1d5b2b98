#pragma once

#include <QWidget>

namespace veltroa::views {

class WatchlistView final : public QWidget
{
    Q_OBJECT
public:
    explicit WatchlistView(QWidget *parent = nullptr);

Q_SIGNALS:
    void symbolPicked(const QString &symbol);
};

} // namespace veltroa::views
