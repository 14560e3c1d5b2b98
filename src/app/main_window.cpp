#include "app/main_window.h"

#include "host/host_config.h"

#include <QVBoxLayout>

namespace veltroa::app {

MainWindow::MainWindow(const host::WindowConfig &config, QWidget *content)
{
    setObjectName(config.label);
    setWindowTitle(config.title);
    setMinimumSize(config.minimumSize);
    resize(config.initialSize);
    if (!config.resizable)
        setFixedSize(config.initialSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(this);
    layout->addWidget(content);
}

} // namespace veltroa::app
