// SPDX-License-Identifier: Apache-2.0
#include "host/frame_surface.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>

#include <xcb/xcb.h>

#include <cstdlib>

namespace veltroa::host {

namespace {

// What an X11 window takes: its depth and a graphics context for it, asked for once per window.
struct Target
{
    quint8 depth = 0;
    xcb_gcontext_t gc = 0;
};

// Whether an image of `depth` is sent as 32-bit little-endian pixels, as QImage::Format_RGB32
// holds them.
bool takesRgb32(const xcb_setup_t *setup, quint8 depth)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

// Null when the window cannot take our frames.
const Target *targetFor(xcb_connection_t *connection, xcb_window_t window)
{
    static QHash<xcb_window_t, Target> targets;
    if (const auto it = targets.constFind(window); it != targets.constEnd())
        return it->gc ? &*it : nullptr;
    Target target;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry && (geometry->depth == 24 || geometry->depth == 32)
        && takesRgb32(xcb_get_setup(connection), geometry->depth)) {
        target.depth = geometry->depth;
        target.gc = xcb_generate_id(connection);
        xcb_create_gc(connection, target.gc, window, 0, nullptr);
    }
    std::free(geometry);
    targets.insert(window, target);
    return target.gc ? &targets[window] : nullptr;
}

} // namespace

FrameSurface::FrameSurface(QWindow *parent)
    : QWindow(parent)
    , m_store(this)
{
    setSurfaceType(QSurface::RasterSurface);
    setFlag(Qt::WindowTransparentForInput);
}

void FrameSurface::setFrames(QList<QImage> frames)
{
    m_frames = std::move(frames);
    m_shown = -1;
}

void FrameSurface::showFrame(qsizetype index)
{
    if (index < 0 || index >= m_frames.size() || index == m_shown)
        return;
    m_shown = index;
    present();
}

void FrameSurface::exposeEvent(QExposeEvent *)
{
    present();
}

bool FrameSurface::present()
{
    if (m_shown < 0 || !isExposed())
        return false;
    const QImage &frame = m_frames[m_shown];
    if (!putX11(frame)) {
        const QRect area(QPoint(0, 0), size());
        m_store.resize(size());
        m_store.beginPaint(area);
        QPainter painter(m_store.paintDevice());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area, frame);
        painter.end();
        m_store.endPaint();
        m_store.flush(area);
    }
    ++m_presented;
    return true;
}

bool FrameSurface::putX11(const QImage &frame)
{
    // Qt's X11 store would wait for the server before painting over what it sent last.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || frame.size() != size() * devicePixelRatio())
        return false;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(winId());
    const Target *target = targetFor(connection, id);
    if (!target)
        return false;
    const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, target->gc, quint16(pixels.width()),
                  quint16(pixels.height()), 0, 0, 0, target->depth, quint32(pixels.sizeInBytes()), pixels.constBits());
    xcb_flush(connection);
    return true;
}

} // namespace veltroa::host
