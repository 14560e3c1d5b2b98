#pragma once

class QImage;
class QWidget;

namespace veltroa::host {

// Shows `frame` (a picture of the widget's size) where `widget` is on screen, at once and past
// Qt's backing store. For a tiny endless animation only: on X11, Qt's shared-memory backing
// store makes every repaint over pixels it has just sent wait for a round trip with the X
// server (two threads woken for each frame); this sends the few pixels in one request that
// needs no answer. The backing store keeps what was painted last, so the widget's paintEvent
// must draw what its latest frame shows, for whenever Qt paints it.
//
// Returns false, having shown nothing, wherever this cannot be done exactly: not X11, a scaled
// screen, the widget not wholly visible in its window, a translucent window or an unusual
// pixel format. The caller then repaints as usual.
bool putDirectFrame(QWidget *widget, const QImage &frame);

// The pixels the backing store holds under `widget` now, or a null image where there is no
// such store to read. Called from the widget's paintEvent before it draws, while the
// store holds what is painted beneath it.
QImage backingPixels(QWidget *widget);

} // namespace veltroa::host
