// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace veltroa::host {
class HttpClient;
}

namespace veltroa::app {

// Ways for the start-up benchmark to watch the application; the application itself never sets them.
struct ApplicationHooks
{
    // Called once the main window has painted for the first time.
    std::function<void(QWidget *window)> firstPaint;
    // Called at the steps of start-up with a short name of the step just done.
    std::function<void(const char *step)> step;
    // One more origin the HTTP client admits (a stand-in service on a free port).
    QString extraHttpOrigin;
    // Wraps the HTTP client, to see when answers arrive.
    std::function<std::unique_ptr<host::HttpClient>(host::HttpClient &real)> wrapHttp;
};

// Starts the host in its fixed order, opens the main window and runs the event loop.
int runApplication(int argc, char **argv, const ApplicationHooks &hooks = {});

} // namespace veltroa::app
