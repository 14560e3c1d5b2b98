// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QBackingStore>
#include <QImage>
#include <QList>
#include <QWindow>

#include <memory>

namespace veltroa::host {

// A small native child window that shows one of a few pictures drawn ahead: a tiny endless
// animation that costs a wake-up per frame and nothing more. Drawn into the main window, each
// frame would go through the window's whole backing store: on Wayland a copy of the window's
// buffer while the compositor holds the last one, with the compositor's answers waking two
// threads; on X11 a round trip before painting over pixels just sent. A surface of its own
// (a Wayland subsurface, an X11 child window) takes only its own few pixels, and a frame is one
// request that needs no answer: on X11 a put of its pixels; on Wayland all frames sit side by
// side in one buffer, attached once, and a frame picks its part of it (a viewport), so that the
// compositor has no buffer to give back and no frame to report. Elsewhere (a compositor without
// viewports) a frame goes through the surface's own store.
//
// The owner places and shows it over what it animates, and hides it wherever it would not show
// the right pixels (covered, clipped, moving); the surface is always above its parent's content.
class FrameSurface final : public QWindow
{
public:
    explicit FrameSurface(QWindow *parent);
    ~FrameSurface() override;

    // Pictures of the surface's size times its device pixel ratio; drops the frame shown.
    void setFrames(QList<QImage> frames);
    qsizetype frameCount() const { return m_frames.size(); }
    // Shows frame `index` now, when the surface is exposed; otherwise when it next is.
    void showFrame(qsizetype index);
    qsizetype shownFrame() const { return m_shown; }
    // How many frames reached the screen, and how the last one went there.
    int presented() const { return m_presented; }
    enum class Way { None, X11Put, WaylandViewport, BackingStore };
    Way lastWay() const { return m_way; }

protected:
    void exposeEvent(QExposeEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool present();
    bool putX11(const QImage &frame);
    bool pickWayland();

    QBackingStore m_store;
    // On Wayland: the strip of frames, the surface it is attached to and that surface's viewport.
    struct Strip;
    std::unique_ptr<Strip> m_strip;
    QList<QImage> m_frames;
    qsizetype m_shown = -1;
    int m_presented = 0;
    Way m_way = Way::None;
};

} // namespace veltroa::host
