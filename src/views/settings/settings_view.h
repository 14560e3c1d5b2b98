#pragma once

#include <QWidget>

namespace veltroa::views {

class SettingsView final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsView(QWidget *parent = nullptr);
};

} // namespace veltroa::views
