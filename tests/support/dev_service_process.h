// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace veltroa::test {

// veltroa-devservice started on a free loopback port for one test, stopped when this goes.
// The application reaches it as http://localhost:<port>, which must be in the test's allow-list.
class DevServiceProcess
{
public:
    explicit DevServiceProcess(const QStringList &extraArguments = {});
    ~DevServiceProcess();
    DevServiceProcess(const DevServiceProcess &) = delete;
    DevServiceProcess &operator=(const DevServiceProcess &) = delete;

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString origin() const; // http://localhost:<port>
    // Why it is not running.
    QString error() const { return m_error; }

private:
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

} // namespace veltroa::test
