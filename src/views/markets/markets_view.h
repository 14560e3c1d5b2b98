#pragma once

#include <QWidget>

namespace veltroa::views {

class MarketsView final : public QWidget
{
    Q_OBJECT
public:
    explicit MarketsView(QWidget *parent = nullptr);

Q_SIGNALS:
    void symbolPicked(const QString &symbol);
    void articleOpened(const QString &uuid);
    void newsRequested();
};

} // namespace veltroa::views
