// SPDX-License-Identifier: Apache-2.0
#include "support/dev_service_process.h"

#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace veltroa::test {

// Runs the service as a child process and learns its port from the first line it prints, since it
// is started with port 0. The constructor blocks meanwhile; each early return leaves the port at 0
// and the reason in m_error, so check isRunning() before using origin().
DevServiceProcess::DevServiceProcess(const QStringList &extraArguments)
{
#ifdef VELTROA_DEVSERVICE_PATH
    const QString program = QStringLiteral(VELTROA_DEVSERVICE_PATH);
#else
    const QString program;
#endif
    if (program.isEmpty()) {
        m_error = QStringLiteral("veltroa-devservice is not part of this build");
        return;
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave the service holding the test runner's output open.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extraArguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return;
    }
    QByteArray line;
    // One read may return part of a line, so pieces are joined up to the newline. The 10 s limit
    // starts afresh with each wait.
    while (!line.endsWith('\n') && m_process.waitForReadyRead(10000))
        line += m_process.readLine();
    static const QRegularExpression listening(QStringLiteral("^listening on http://[^:]+:(\\d+)"));
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(line));
    if (!match.hasMatch()) {
        m_error = QStringLiteral("unexpected first line: ") + QString::fromUtf8(line);
        return;
    }
    m_port = match.captured(1).toInt();
}

DevServiceProcess::~DevServiceProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM gives the service 5 s to end by itself before SIGKILL; the last wait collects the
    // killed child.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString DevServiceProcess::origin() const
{
    return QStringLiteral("http://localhost:%1").arg(m_port);
}

} // namespace veltroa::test
