// SPDX-License-Identifier: Apache-2.0
// Starts either the real application or a bare Qt window of the same size and prints, as wall-clock
// times (ns since the epoch), when the first frame was painted (with the resident memory then) and,
// given a stand-in service, when the first live prices were painted. bench/startup/run.sh compares
// the two kinds of start and bench/idle/run.sh keeps the application running.
//
// Usage: veltroa-startup-probe [--bare] [--live <origin>] [--stay] [--steps]
//   --live <origin>  admit this origin too and wait for the first quotes from it to be painted
//   --stay           keep running after the figures are out (idle measurements)
//   --steps          also print the time of each start-up step
#include "app/application.h"
#include "host/http_client.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

using veltroa::host::HttpCallback;
using veltroa::host::HttpClient;
using veltroa::host::HttpRequest;
using veltroa::host::HttpResponse;
using veltroa::host::HttpResult;

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// CPU time of the whole process so far, all threads: steadier than wall time on a busy machine.
long long cpuUs()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<long long>(used.tv_sec) * 1000000LL + used.tv_nsec / 1000;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Options
{
    bool bare = false;
    bool stay = false;
    bool steps = false;
    QString live;
};

Options g_options;

void finishIfDone(bool live)
{
    if (g_options.stay || (!live && !g_options.live.isEmpty()))
        return;
    QApplication::quit();
}

// With VELTROA_PROBE_SMAPS=<file>, the process's mappings at the first paint are copied there, to
// see where the resident memory is.
void dumpMappings()
{
    const QString target = qEnvironmentVariable("VELTROA_PROBE_SMAPS");
    if (target.isEmpty())
        return;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QFile out(target);
    if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(smaps.readAll());
}

void reportPaint()
{
    std::printf("painted_ns=%lld rss_kib=%ld cpu_us=%lld\n", nowNs(), residentKiB(), cpuUs());
    dumpMappings();
    std::fflush(stdout);
    finishIfDone(false);
}

void reportLive()
{
    std::printf("live_ns=%lld cpu_us=%lld\n", nowNs(), cpuUs());
    std::fflush(stdout);
    finishIfDone(true);
}

// Reports once the application's next paint has reached the screen (the first one, when the
// window has not painted yet).
class NextPaint final : public QObject
{
public:
    explicit NextPaint(void (*done)())
        : m_done(done)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<QWidget *>(watched)) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_done();
                deleteLater();
            });
        }
        return false;
    }

private:
    void (*m_done)();
};

bool g_quotesSeen = false;

// Notes when the first good batch of quotes has been handed to the application.
class WatchingHttp final : public HttpClient
{
public:
    explicit WatchingHttp(HttpClient &real)
        : m_real(real)
    {
    }

    quint64 send(HttpRequest request, QObject *context, HttpCallback done) override
    {
        const bool quotes = request.url.contains(u"/api/quote/batch");
        return m_real.send(std::move(request), context, [done = std::move(done), quotes](HttpResult result) {
            const auto *response = std::get_if<HttpResponse>(&result);
            const bool good = quotes && response && response->status == 200;
            done(std::move(result));
            if (good && !g_quotesSeen) {
                g_quotesSeen = true;
                // Whatever the answer changed is painted in the window's next frame.
                new NextPaint(reportLive);
            }
        });
    }
    void cancel(quint64 id) override { m_real.cancel(id); }

private:
    HttpClient &m_real;
};

class BareWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_reported)
            return;
        m_reported = true;
        QTimer::singleShot(0, this, reportPaint);
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare") == 0)
            g_options.bare = true;
        else if (std::strcmp(argv[i], "--stay") == 0)
            g_options.stay = true;
        else if (std::strcmp(argv[i], "--steps") == 0)
            g_options.steps = true;
        else if (std::strcmp(argv[i], "--live") == 0 && i + 1 < argc)
            g_options.live = QString::fromLocal8Bit(argv[++i]);
    }
    if (g_options.bare) {
        QApplication app(argc, argv);
        BareWindow window;
        window.resize(1280, 800);
        window.show();
        return app.exec();
    }
    veltroa::app::ApplicationHooks hooks;
    hooks.firstPaint = [](QWidget *) {
        reportPaint();
        if (!g_options.live.isEmpty() && !g_options.stay) {
            QTimer::singleShot(30000, qApp, [] {
                if (g_quotesSeen)
                    return;
                std::printf("live_ns=-1\n");
                std::fflush(stdout);
                QApplication::quit();
            });
        }
    };
    if (g_options.steps) {
        hooks.step = [](const char *step) {
            std::printf("step %s %lld %lld\n", step, nowNs(), cpuUs());
            std::fflush(stdout);
        };
    }
    if (!g_options.live.isEmpty()) {
        hooks.extraHttpOrigin = g_options.live;
        hooks.wrapHttp = [](HttpClient &real) { return std::make_unique<WatchingHttp>(real); };
    }
    return veltroa::app::runApplication(argc, argv, hooks);
}
