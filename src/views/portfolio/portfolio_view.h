#pragma once

#include <QWidget>

namespace veltroa::views {

class PortfolioView final : public QWidget
{
    Q_OBJECT
public:
    explicit PortfolioView(QWidget *parent = nullptr);

Q_SIGNALS:
    void symbolPicked(const QString &symbol);
    void signInRequested();
};

} // namespace veltroa::views
