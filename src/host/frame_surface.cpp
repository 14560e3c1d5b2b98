// SPDX-License-Identifier: Apache-2.0
#include "host/frame_surface.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QPlatformSurfaceEvent>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace veltroa::host {

namespace {

// What an X11 window takes: its depth and a graphics context for it, asked for once per window.
struct Target
{
    quint8 depth = 0;
    // Zero marks a window that was asked about and refused; targetFor keeps that answer too.
    xcb_gcontext_t gc = 0;
};

// Whether an image of `depth` is sent as 32-bit little-endian pixels, as QImage::Format_RGB32
// holds them.
bool takesRgb32(const xcb_setup_t *setup, quint8 depth)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // The first format listed for the depth decides. Depth 24 sent as 32 bits per pixel, with rows
    // padded to 32 bits, fits QImage's rows as they are; depth 24 packed into 24 bits is refused,
    // and so is a depth the server does not list.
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
    // Waits for the server's answer, a round trip that the table spares later frames. An error
    // gives a null reply, which is stored as a refusal just like an unsuitable depth.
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
    // The pointer leads into the table, so it holds only until the next insertion; putX11 uses it
    // at once.
    return target.gc ? &targets[window] : nullptr;
}

// The compositor's shared-memory and viewport globals, bound once on a queue of our own: their
// few events never reach Qt's queues. They go with the application, while its display lives.
struct WaylandGlobals final : QObject
{
    wl_event_queue *queue = nullptr;
    wl_registry *registry = nullptr;
    wl_shm *shm = nullptr;
    wp_viewporter *viewporter = nullptr;

    ~WaylandGlobals() override
    {
        if (viewporter)
            wp_viewporter_destroy(viewporter);
        if (shm)
            wl_shm_destroy(shm);
        if (registry)
            wl_registry_destroy(registry);
        // Last, since the proxies destroyed above belong to this queue and must not outlive it.
        if (queue)
            wl_event_queue_destroy(queue);
    }
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<WaylandGlobals *>(data);
    // An object bound here inherits the registry's queue. Other interfaces are passed over, and a
    // pointer left null tells waylandGlobals that the compositor did not offer that one.
    if (std::strcmp(interface, wl_shm_interface.name) == 0)
        globals->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
        globals->viewporter =
            static_cast<wp_viewporter *>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
}

// Does nothing but must exist: libwayland aborts when an event arrives for a null listener entry.
void onGlobalRemove(void *, wl_registry *, uint32_t)
{
}

wl_display *waylandDisplay()
{
    if (QGuiApplication::platformName() != u"wayland")
        return nullptr;
    return static_cast<wl_display *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration(QByteArrayLiteral("wl_display")));
}

// Null where the compositor lacks either.
const WaylandGlobals *waylandGlobals(wl_display *display)
{
    // Becomes null when the application deletes its children, so a later call returns null rather
    // than a dangling pointer; asked stays true, so nothing is bound a second time.
    static QPointer<WaylandGlobals> globals;
    static bool asked = false;
    if (!asked) {
        asked = true;
        globals = new WaylandGlobals;
        globals->setParent(qGuiApp);
        static const wl_registry_listener listener{onGlobal, onGlobalRemove};
        globals->queue = wl_display_create_queue(display);
        // The queue is set on a wrapper so that the registry is created on it. Moving the registry
        // afterwards would leave a gap in which another thread reading the display could put its
        // first events on the default queue.
        auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), globals->queue);
        globals->registry = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        wl_registry_add_listener(globals->registry, &listener, globals.data());
        // Blocks until the compositor has announced its globals, so onGlobal has filled in
        // whatever is offered before the pointers are tested below.
        wl_display_roundtrip_queue(display, globals->queue);
    }
    return globals && globals->shm && globals->viewporter ? globals.data() : nullptr;
}

} // namespace

struct FrameSurface::Strip
{
    wl_display *display = nullptr;
    wl_buffer *buffer = nullptr;
    void *pixels = nullptr;
    size_t bytes = 0;
    wl_surface *surface = nullptr;
    wp_viewport *viewport = nullptr;

    ~Strip()
    {
        if (viewport)
            wp_viewport_destroy(viewport);
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels)
            munmap(pixels, bytes);
        // Sends the destroy requests now rather than with whatever next flushes the connection.
        // This needs display to be set even on a strip given up half built.
        wl_display_flush(display);
    }
};

FrameSurface::FrameSurface(QWindow *parent)
    : QWindow(parent)
    , m_store(this)
{
    setSurfaceType(QSurface::RasterSurface);
    setFlag(Qt::WindowTransparentForInput);
}

// Defined here because unique_ptr needs the complete Strip to delete it. As a member, the strip is
// destroyed before the QWindow base.
FrameSurface::~FrameSurface() = default;

void FrameSurface::setFrames(QList<QImage> frames)
{
    m_frames = std::move(frames);
    // Lets index 0 of the new set count as a change in showFrame, and keeps present() from using
    // an old position in the new list.
    m_shown = -1;
    m_strip.reset();
}

void FrameSurface::showFrame(qsizetype index)
{
    if (index < 0 || index >= m_frames.size() || index == m_shown)
        return;
    // Kept even when present() declines because the surface is not exposed: exposeEvent then draws
    // this index.
    m_shown = index;
    present();
}

void FrameSurface::exposeEvent(QExposeEvent *)
{
    present();
}

bool FrameSurface::event(QEvent *event)
{
    // Hidden, Qt's Wayland surface goes, and a later one may be given the same address: the
    // viewport goes with it, never to be used on a surface that has gone.
    const bool surfaceGoes = event->type() == QEvent::Hide
        || (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed);
    // The buffer stays, with all the frames in it. Since surface is now null, the next
    // pickWayland() sees a difference and attaches the same buffer to the new surface without
    // painting it again.
    if (surfaceGoes && m_strip && m_strip->viewport) {
        wp_viewport_destroy(m_strip->viewport);
        m_strip->viewport = nullptr;
        m_strip->surface = nullptr;
    }
    return QWindow::event(event);
}

bool FrameSurface::present()
{
    if (m_shown < 0 || !isExposed())
        return false;
    const QImage &frame = m_frames[m_shown];
    // Each of the first two ways returns false before it has sent any part of the frame, so the
    // next can start afresh; the backing store takes what is left.
    if (putX11(frame)) {
        m_way = Way::X11Put;
    } else if (pickWayland()) {
        m_way = Way::WaylandViewport;
    } else {
        m_way = Way::BackingStore;
        m_strip.reset(); // the store's buffers are of the surface's own size: no viewport
        const QRect area(QPoint(0, 0), size());
        m_store.resize(size());
        m_store.beginPaint(area);
        QPainter painter(m_store.paintDevice());
        // Replaces what the store holds, alpha included, instead of blending over it. drawImage
        // scales the frame to the area, so its size need not match here.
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
    // A put does not scale, so the sizes must agree in device pixels: a 16 by 16 window at ratio
    // 1.5 takes only a 24 by 24 frame.
    if (!x11 || !x11->connection() || frame.size() != size() * devicePixelRatio())
        return false;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(winId());
    const Target *target = targetFor(connection, id);
    if (!target)
        return false;
    // Rows are four bytes per pixel without padding, the layout takesRgb32 checked for: 24 by 24
    // pixels make 2304 bytes.
    const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, target->gc, quint16(pixels.width()),
                  quint16(pixels.height()), 0, 0, 0, target->depth, quint32(pixels.sizeInBytes()), pixels.constBits());
    xcb_flush(connection);
    return true;
}

bool FrameSurface::pickWayland()
{
    wl_display *display = waylandDisplay();
    const WaylandGlobals *globals = display ? waylandGlobals(display) : nullptr;
    auto *surface = globals && handle()
        ? static_cast<wl_surface *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow(QByteArrayLiteral("surface"), this))
        : nullptr;
    if (!surface)
        return false;
    // In the surface's own units, which Qt's scaling may make other than ours.
    const QSize place = handle()->geometry().size();
    const QSize pixels = m_frames.first().size();
    // The buffer scale set below must be a whole number: 32 pixels over 16 units give 2, while 24
    // over 16 leave a remainder of 8 and go to the backing store.
    if (place.isEmpty() || pixels.width() % place.width() != 0 || pixels.height() % place.height() != 0)
        return false;
    if (!m_strip) {
        // All frames side by side in one buffer of shared memory.
        auto strip = std::make_unique<Strip>();
        strip->display = display;
        // Eight frames of 32 by 32 pixels give rows of 32 * 8 * 4 = 1024 bytes and a buffer of
        // 32768.
        const int stride = pixels.width() * int(m_frames.size()) * 4;
        strip->bytes = size_t(stride) * size_t(pixels.height());
        const int fd = memfd_create("veltroa-frames", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        if (ftruncate(fd, off_t(strip->bytes)) != 0) {
            ::close(fd);
            return false;
        }
        strip->pixels = mmap(nullptr, strip->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (strip->pixels == MAP_FAILED) {
            // MAP_FAILED is not null, so the destructor would otherwise try to unmap it.
            strip->pixels = nullptr;
            ::close(fd);
            return false;
        }
        // Wraps the mapping without copying, so the painter writes straight into the shared
        // memory.
        QImage target(static_cast<uchar *>(strip->pixels), pixels.width() * int(m_frames.size()), pixels.height(),
                      stride, QImage::Format_RGB32);
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (qsizetype i = 0; i < m_frames.size(); ++i) {
            QImage frame = m_frames[i].convertToFormat(QImage::Format_RGB32);
            // At ratio 2, drawImage would shrink a 32-pixel frame to 16 and leave the rest of its
            // place in the strip unpainted.
            frame.setDevicePixelRatio(1);
            painter.drawImage(QPoint(int(i) * pixels.width(), 0), frame);
        }
        painter.end();
        wl_shm_pool *pool = wl_shm_create_pool(globals->shm, fd, int32_t(strip->bytes));
        strip->buffer =
            wl_shm_pool_create_buffer(pool, 0, target.width(), target.height(), stride, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory in use on the compositor's side, and our mapping does
        // not depend on the descriptor, so both can go now.
        wl_shm_pool_destroy(pool);
        ::close(fd);
        m_strip = std::move(strip);
    }
    // Also true for a new strip, whose surface is null. The steps inside run once per surface:
    // asking for a second viewport while one exists is a protocol error, and an attached buffer
    // stays for later commits.
    if (m_strip->surface != surface) {
        // Qt makes a new surface each time the window is shown.
        if (m_strip->viewport)
            wp_viewport_destroy(m_strip->viewport);
        m_strip->surface = surface;
        m_strip->viewport = wp_viewporter_get_viewport(globals->viewporter, surface);
        wp_viewport_set_destination(m_strip->viewport, place.width(), place.height());
        wl_surface_set_buffer_scale(surface, pixels.width() / place.width());
        wl_surface_attach(surface, m_strip->buffer, 0, 0);
    }
    // The source is counted in units after the buffer scale, not in pixels: with frames 16 units
    // wide at scale 2, frame 3 starts at 48, which is pixel 96 of the strip.
    wp_viewport_set_source(m_strip->viewport, wl_fixed_from_int(int(m_shown) * place.width()), 0,
                           wl_fixed_from_int(place.width()), wl_fixed_from_int(place.height()));
    // Without damage the compositor may keep showing the old pixels. The commit then applies all
    // the pending state together, so a frame never shows half switched.
    wl_surface_damage(surface, 0, 0, place.width(), place.height());
    wl_surface_commit(surface);
    wl_display_flush(display);
    return true;
}

} // namespace veltroa::host
