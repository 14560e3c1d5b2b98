#pragma once

#include <functional>

class QWidget;

namespace veltroa::app {

struct ApplicationHooks
{
    // Called once the main window has painted for the first time (benchmarks only).
    std::function<void(QWidget *window)> firstPaint;
};

// Starts the host in its fixed order, opens the main window and runs the event loop.
int runApplication(int argc, char **argv, const ApplicationHooks &hooks = {});

} // namespace veltroa::app
