// Starts either the real application or a bare Qt window of the same size, and on the first
// painted frame prints the wall-clock time (ns since the epoch) and the resident memory, then quits.
// bench/startup/run.sh compares the two.
#include "app/application.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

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

void report()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("painted_ns=%lld rss_kib=%ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                residentKiB());
    std::fflush(stdout);
}

class BareWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_reported)
            return;
        m_reported = true;
        QTimer::singleShot(0, this, [] {
            report();
            QApplication::quit();
        });
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) {
        QApplication app(argc, argv);
        BareWindow window;
        window.resize(1280, 800);
        window.show();
        return app.exec();
    }
    veltroa::app::ApplicationHooks hooks;
    hooks.firstPaint = [](QWidget *) {
        report();
        QApplication::quit();
    };
    return veltroa::app::runApplication(argc, argv, hooks);
}
