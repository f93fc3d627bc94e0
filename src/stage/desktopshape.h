#pragma once

#include <QRegion>

class QImage;

namespace storvane {

/**
 * Whether windows with see-through pixels show the desktop behind them:
 * true on X only while a compositing manager runs (it owns the
 * _NET_WM_CM_S<screen> selection), and on every other platform. Without
 * one, the see-through parts of a window come out black, so a character
 * window must be cut to its picture's shape instead.
 */
bool DesktopShowsTranslucency();

/** The pixels of picture that are seen (alpha of at least half), as a region. */
QRegion VisibleRegion(const QImage &picture);

} // namespace storvane
