/*
 * Sends a small picture straight to a widget's X11 window, and reads back what Qt has painted
 * beneath a widget. putDirectFrame() first rules out every case it cannot show exactly, then takes
 * the window's cached graphics context from targetFor() and sends the pixels over Qt's own
 * connection. Both entry points map the widget into its top-level window, since that window's
 * surface is the one they work on.
 */
#include "host/direct_frame.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace veltroa::host {

namespace {

// What a window takes: its depth and a graphics context for it, asked for once per window.
struct Target
{
    quint8 depth = 0;
    // Zero marks a window that cannot take the frames.
    xcb_gcontext_t gc = 0;
};

// Whether an image of `depth` is sent as 32-bit little-endian pixels, as QImage::Format_RGB32
// holds them.
bool takesRgb32(const xcb_setup_t *setup, quint8 depth)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        // The first format listed for the depth decides. Depth 24 packed into 24 bits a pixel is
        // refused, as its rows would not match QImage's four bytes a pixel.
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

// Null when the window cannot take our frames.
const Target *targetFor(xcb_connection_t *connection, xcb_window_t window)
{
    // Refusals are remembered too, so the wait for the geometry reply below happens once per
    // window and not for each frame.
    static QHash<xcb_window_t, Target> targets;
    if (const auto it = targets.constFind(window); it != targets.constEnd())
        return it->gc ? &*it : nullptr;
    Target target;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    // A failed request gives a null reply, which leaves gc at 0 and is stored as a refusal.
    if (geometry && (geometry->depth == 24 || geometry->depth == 32)
        && takesRgb32(xcb_get_setup(connection), geometry->depth)) {
        target.depth = geometry->depth;
        target.gc = xcb_generate_id(connection);
        xcb_create_gc(connection, target.gc, window, 0, nullptr);
    }
    std::free(geometry);
    targets.insert(window, target);
    // Points into the hash, so it holds only until the next insertion; the caller uses it at once.
    return target.gc ? &targets[window] : nullptr;
}

// Whether a widget stacked above `widget` (or above one of its parents) overlaps it, painting
// or not: the frame would go over whatever it draws.
bool overlapped(const QWidget *widget)
{
    const QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // Climbs from the widget to its window. For a widget in a panel, it checks the widget's
    // siblings first, then the panel's.
    for (const QWidget *w = widget; w != window; w = w->parentWidget()) {
        const QObjectList &siblings = w->parentWidget()->children();
        // Qt keeps child widgets in stacking order, so those after w in the list lie above it.
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings[i]);
            // A dialog can be a child object yet has a window of its own, so it is passed over.
            if (above && !above->isWindow() && above->isVisible()
                && QRect(above->mapTo(window, QPoint(0, 0)), above->size()).intersects(area))
                return true;
        }
    }
    return false;
}

} // namespace

bool putDirectFrame(QWidget *widget, const QImage &frame)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // At a ratio of exactly 1, widget coordinates are also window pixels and need no scaling
    // below.
    if (!x11 || !x11->connection() || frame.size() != widget->size() || widget->devicePixelRatioF() != 1.0)
        return false;
    QWidget *window = widget->window();
    QWindow *handle = window->windowHandle();
    if (!handle || !handle->isExposed() || window->testAttribute(Qt::WA_TranslucentBackground)
        || widget->visibleRegion() != QRegion(widget->rect()) || overlapped(widget))
        return false;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const Target *target = targetFor(connection, id);
    if (!target)
        return false;
    const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    // RGB32 rows have no padding, so the image goes out as one block: 16 x 16 pixels are 1024
    // bytes.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, target->gc, quint16(pixels.width()),
                  quint16(pixels.height()), qint16(at.x()), qint16(at.y()), 0, target->depth,
                  quint32(pixels.sizeInBytes()), pixels.constBits());
    // xcb buffers requests; without this the frame could sit unsent until something else flushed
    // the connection.
    xcb_flush(connection);
    return true;
}

QImage backingPixels(QWidget *widget)
{
    QBackingStore *store = widget->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    // The cast below is valid only for a store that paints into a QImage.
    if (!device || device->devType() != QInternal::Image)
        return {};
    const auto *image = static_cast<const QImage *>(device);
    const qreal ratio = image->devicePixelRatio();
    // Converts to the image's own pixels: at ratio 2, a 20 x 20 widget at (10, 5) reads 40 x 40
    // pixels from (20, 10).
    const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)) * ratio, widget->size() * ratio);
    if (!image->rect().contains(area))
        return {};
    // A copy of its own, so later painting into the store does not change it.
    QImage pixels = image->copy(area);
    pixels.setDevicePixelRatio(ratio);
    return pixels;
}

} // namespace veltroa::host
