// SPDX-License-Identifier: Apache-2.0
// The Live dot's frames between paints, on whichever platform the test is started on (ctest runs
// it offscreen, under Xvfb and under a headless Weston, also scaled to 2 and 1.5). Only X11 lets a
// test read the screen.
#include "host/frame_surface.h"
#include "support/manual_clock.h"
#include "support/qt_wait.h"
#include "views/markets/live_dot.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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

class LiveDotSurface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setPalette(QPalette(QColor(0x10, 0x20, 0x30)));
        window.setAutoFillBackground(true);
        window.resize(100, 60);
        dot->move(20, 20);
        dot->installEventFilter(&count);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(test::waitUntil([&] { return count.paints > 0; }));
    }

    // The next frame, and the dot's surface once it has been shown there.
    const host::FrameSurface *tick()
    {
        clock.advance(250);
        QCoreApplication::processEvents();
        const host::FrameSurface *surface = dot->surface();
        return surface && surface->isVisible() ? surface : nullptr;
    }

    // Ticks until the surface is back: the dot repaints first, in its place.
    const host::FrameSurface *surfaceAfterRepaint()
    {
        const host::FrameSurface *surface = nullptr;
        for (int i = 0; i < 4 && !surface; ++i) {
            surface = tick();
            QTest::qWait(20);
        }
        return surface;
    }

    QColor onScreen(QPoint at)
    {
        QTest::qWait(50);
        return window.screen()->grabWindow(window.winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    }

    test::ManualClock clock{1'765'000'000'000}; // full opacity
    QWidget window;
    views::LiveDot *dot = new views::LiveDot(clock, &window);
    PaintCount count;
};

TEST_F(LiveDotSurface, FramesGoToASurfaceOverTheDotNotToRepaints)
{
    const host::FrameSurface *surface = tick();
    ASSERT_TRUE(surface) << "no surface on " << QGuiApplication::platformName().toStdString();
    EXPECT_EQ(surface->geometry(), QRect(20, 20, 6, 6));
    EXPECT_EQ(surface->parent(), window.windowHandle());
    ASSERT_EQ(surface->frameCount(), 8);

    const int paints = count.paints;
    const int presented = surface->presented();
    for (int i = 0; i < 8; ++i)
        tick();
    EXPECT_EQ(count.paints, paints) << "frames, not repaints";
    EXPECT_EQ(surface->presented(), presented + 8) << "one frame a tick";
    EXPECT_EQ(surface->shownFrame(), 1);
    // The way that needs no answer from the display server, where there is one.
    using Way = host::FrameSurface::Way;
    const QString platform = QGuiApplication::platformName();
    EXPECT_EQ(surface->lastWay(),
              platform == u"xcb"           ? Way::X11Put
                  : platform == u"wayland" ? Way::WaylandViewport
                                           : Way::BackingStore);

    if (QGuiApplication::platformName() != u"xcb")
        return;
    while (surface->shownFrame() != 0)
        tick();
    const QColor full = onScreen({23, 23});
    for (int i = 0; i < 4; ++i) // half opacity, half a cycle later
        tick();
    const QColor half = onScreen({23, 23});
    EXPECT_NE(half, full);
    // Half way between the dot's colour and the background beneath it.
    EXPECT_NEAR(half.red(), (full.red() + 0x10) / 2.0, 2);
    EXPECT_NEAR(half.green(), (full.green() + 0x20) / 2.0, 2);
    EXPECT_NEAR(half.blue(), (full.blue() + 0x30) / 2.0, 2);
    EXPECT_EQ(onScreen({18, 23}), QColor(0x10, 0x20, 0x30)) << "nothing outside the dot";
    EXPECT_EQ(count.paints, paints);
}

// Wherever the surface would not show what a repaint shows, it goes and frames are repaints;
// it comes back, in the dot's place, once the dot has been painted there.
TEST_F(LiveDotSurface, StepsAsideWhereItWouldShowTheWrongPixels)
{
    ASSERT_TRUE(tick());
    QWidget *cover = nullptr;
    const struct
    {
        const char *what;
        std::function<void()> change, undo;
        bool framesRepaint; // until undone; else one repaint in the new place
        QRect placeAfter;
    } cases[] = {
        {"covered by a sibling",
         [&] {
             cover = new QWidget(&window);
             cover->setGeometry(22, 0, 40, 40);
             cover->show();
         },
         [&] { delete cover; }, true, QRect(20, 20, 6, 6)},
        {"clipped by its parent", [&] { dot->move(97, 30); }, [&] { dot->move(20, 20); }, true, QRect(20, 20, 6, 6)},
        {"moved", [&] { dot->move(40, 30); }, [] {}, false, QRect(40, 30, 6, 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        QCoreApplication::processEvents();
        const int paints = count.paints;
        if (c.framesRepaint) {
            for (int i = 0; i < 2; ++i) {
                EXPECT_FALSE(tick());
                QTest::qWait(20);
            }
            EXPECT_GE(count.paints, paints + 2) << "a repaint for each frame";
        } else {
            EXPECT_FALSE(dot->surface()->isVisible());
        }
        c.undo();
        const host::FrameSurface *surface = surfaceAfterRepaint();
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->geometry(), c.placeAfter);
    }

    // Still while prices are not live: no timer, no surface.
    dot->setLive(false);
    EXPECT_FALSE(dot->isAnimating());
    EXPECT_FALSE(dot->surface()->isVisible());
    dot->setLive(true);
    EXPECT_TRUE(surfaceAfterRepaint());
    window.hide();
    EXPECT_FALSE(dot->surface()->isVisible());
    EXPECT_EQ(clock.activeTimers(), 0);
}

} // namespace
