#pragma once

#include <QWidget>

namespace veltroa::host {
struct WindowConfig;
}

namespace veltroa::app {

// The one application window; its contents are the frame.
class MainWindow final : public QWidget
{
    Q_OBJECT
public:
    MainWindow(const host::WindowConfig &config, QWidget *content);
};

} // namespace veltroa::app
