#pragma once

#include <QWidget>

namespace veltroa::views {

class AlertsView final : public QWidget
{
    Q_OBJECT
public:
    explicit AlertsView(QWidget *parent = nullptr);
};

} // namespace veltroa::views
