#pragma once

#include <QWidget>

namespace veltroa::views {

class NewsView final : public QWidget
{
    Q_OBJECT
public:
    explicit NewsView(QWidget *parent = nullptr);

Q_SIGNALS:
    void articleOpened(const QString &uuid);
};

} // namespace veltroa::views
