// Runs on a real X server (ctest starts it under xvfb-run): the pulse's frames between paints.
#include "support/manual_clock.h"
#include "views/markets/live_dot.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace veltroa;

// Counts the dot's paints.
class PaintCount final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST(LiveDotX11, FramesBetweenPaintsGoStraightToTheScreenOverWhatLiesBeneath)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X server";
    test::ManualClock clock(1'765'000'000'000); // full opacity
    QWidget window;
    window.setPalette(QPalette(QColor(0x10, 0x20, 0x30)));
    window.setAutoFillBackground(true);
    window.resize(100, 60);
    auto *dot = new views::LiveDot(clock, &window);
    dot->move(20, 20);
    PaintCount count;
    dot->installEventFilter(&count);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    ASSERT_GE(count.paints, 1);
    const auto centre = [&] {
        QTest::qWait(50);
        return window.screen()->grabWindow(window.winId(), 23, 23, 1, 1).toImage().pixelColor(0, 0);
    };
    const QColor full = centre();

    const int paints = count.paints;
    clock.advance(1000); // half opacity, half a cycle later
    const QColor half = centre();
    EXPECT_EQ(count.paints, paints) << "a frame, not a repaint";
    EXPECT_NE(half, full);
    // Half way between the dot's colour and the background beneath it.
    EXPECT_NEAR(half.red(), (full.red() + 0x10) / 2.0, 2);
    EXPECT_NEAR(half.green(), (full.green() + 0x20) / 2.0, 2);
    EXPECT_NEAR(half.blue(), (full.blue() + 0x30) / 2.0, 2);

    clock.advance(1000);
    EXPECT_EQ(centre(), full);
    EXPECT_EQ(count.paints, paints);

    // Covered by a widget of its window, the dot is repainted instead.
    auto *cover = new QWidget(&window);
    cover->setGeometry(22, 0, 40, 40);
    cover->show();
    QTest::qWait(50);
    const int before = count.paints;
    clock.advance(250);
    QTest::qWait(50);
    EXPECT_GT(count.paints, before);
}

} // namespace
