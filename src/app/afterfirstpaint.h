#pragma once

#include <functional>

class QWidget;

namespace storvane {

/**
 * Runs then once, soon after window first paints (from the event loop,
 * not inside the paint), or after maxWaitMs if it is not painted by then
 * (a window kept hidden or minimised). For start-up work the user need not
 * wait for to see the window; the call is dropped with the window.
 */
void AfterFirstPaint(QWidget *window, std::function<void()> then, int maxWaitMs = 1000);

} // namespace storvane
