// Runs on a real X server (ctest starts it under xvfb-run); elsewhere there is nothing to test.
#include "host/direct_frame.h"

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using veltroa::host::backingPixels;
using veltroa::host::putDirectFrame;

// Counts its paints and keeps a copy of what lay beneath it. It fills only the middle 4 by 4
// pixels, so its rim still shows the window's background.
class Swatch final : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;
    QImage beneath;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        // The copy is taken only when this paint goes into the window's own backing store, and
        // before the blue fill, which would otherwise be part of it.
        if (redirected(nullptr) == backingStore()->paintDevice())
            beneath = backingPixels(this);
        QPainter(this).fillRect(QRect(2, 2, 4, 4), Qt::blue);
    }
};

// Reads one pixel back from the screen, so the tests see what the X server shows and not what the
// backing store holds.
QColor onScreen(QWidget *window, QPoint at)
{
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

class DirectFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs an X server";
        window.setPalette(QPalette(QColor(0x10, 0x20, 0x30)));
        window.setAutoFillBackground(true);
        window.resize(120, 80);
        swatch->setGeometry(30, 20, 8, 8);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Exposure does not mean that the first paint has reached the screen, so it gets a little
        // more time.
        QTest::qWait(100);
    }

    QWidget window;
    Swatch *swatch = new Swatch(&window);
};

TEST_F(DirectFrameTest, AFrameReachesTheScreenWithoutARepaint)
{
    // What the store held beneath the swatch when it painted: the window's own background.
    ASSERT_EQ(swatch->beneath.size(), QSize(8, 8));
    EXPECT_EQ(swatch->beneath.pixelColor(0, 0), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(onScreen(&window, {33, 23}), QColor(Qt::blue));

    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(QColor(0xc0, 0x40, 0x20));
    // A frame put directly must not cause a paint event; the unchanged count at the end proves
    // that.
    const int paints = swatch->paints;
    ASSERT_TRUE(putDirectFrame(swatch, frame));
    QTest::qWait(50);
    EXPECT_EQ(onScreen(&window, {33, 23}), QColor(0xc0, 0x40, 0x20));
    // The swatch begins at x 30, so this is the pixel just left of it.
    EXPECT_EQ(onScreen(&window, {29, 23}), QColor(0x10, 0x20, 0x30)) << "nothing outside the swatch";
    EXPECT_EQ(swatch->paints, paints);
}

TEST_F(DirectFrameTest, NothingIsShownWhereTheWidgetIsNotWhollyVisible)
{
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::red);
    EXPECT_FALSE(putDirectFrame(swatch, QImage(4, 4, QImage::Format_RGB32))) << "a frame of another size";

    auto *cover = new QWidget(&window);
    // Covers the right half of the swatch: window columns 34 to 37 of 30 to 37.
    cover->setGeometry(34, 20, 20, 20);
    cover->show();
    EXPECT_FALSE(putDirectFrame(swatch, frame)) << "partly covered by a sibling";
    // With the sibling gone the same frame goes through, so the cover alone was the reason for the
    // refusal.
    delete cover;
    EXPECT_TRUE(putDirectFrame(swatch, frame));

    swatch->hide();
    EXPECT_FALSE(putDirectFrame(swatch, frame));
    window.hide();
    // The swatch itself is no longer hidden, but its window is, and that is enough to refuse the
    // frame.
    swatch->show();
    EXPECT_FALSE(putDirectFrame(swatch, frame)) << "a hidden window";
}

} // namespace
