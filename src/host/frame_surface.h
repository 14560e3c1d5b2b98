// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QBackingStore>
#include <QImage>
#include <QList>
#include <QWindow>

namespace veltroa::host {

// A small native child window that shows one of a few pictures drawn ahead: a tiny endless
// animation that costs a wake-up per frame and nothing more. Drawn into the main window, each
// frame would go through the window's whole backing store: on Wayland a copy of the window's
// buffer while the compositor holds the last one, with the compositor's answers waking two
// threads; on X11 a round trip before painting over pixels just sent. A surface of its own
// (a Wayland subsurface, an X11 child window) takes only its own few pixels. On X11 a frame is
// one put request that needs no answer; elsewhere it goes through the surface's own store.
//
// The owner places and shows it over what it animates, and hides it wherever it would not show
// the right pixels (covered, clipped, moving); the surface is always above its parent's content.
class FrameSurface final : public QWindow
{
public:
    explicit FrameSurface(QWindow *parent);

    // Pictures of the surface's size times its device pixel ratio; drops the frame shown.
    void setFrames(QList<QImage> frames);
    qsizetype frameCount() const { return m_frames.size(); }
    // Shows frame `index` now, when the surface is exposed; otherwise when it next is.
    void showFrame(qsizetype index);
    qsizetype shownFrame() const { return m_shown; }
    // How many frames reached the screen.
    int presented() const { return m_presented; }

protected:
    void exposeEvent(QExposeEvent *event) override;

private:
    bool present();
    bool putX11(const QImage &frame);

    QBackingStore m_store;
    QList<QImage> m_frames;
    qsizetype m_shown = -1;
    int m_presented = 0;
};

} // namespace veltroa::host
