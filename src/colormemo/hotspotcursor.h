#pragma once

#include <QCursor>

namespace storvane {

/**
 * The pointer shown over hot spots: a pointing hand of 32 x 32 pixels whose
 * hot spot is the fingertip at (13, 9). Drawn by the program itself, made
 * once on first use (a GUI application must exist by then).
 */
const QCursor &crHotSpot();

} // namespace storvane
