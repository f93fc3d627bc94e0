#pragma once

#include <QApplication>

namespace storvane::testing {

/**
 * The one QApplication of a test program (offscreen platform). It is never
 * destroyed: Qt's exit-time clean-up of its input devices crashes when the
 * application went before it.
 */
inline void EnsureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "storvane_tests";
    static char *argv[] = { name, nullptr };
    new QApplication(argc, argv);
}

} // namespace storvane::testing
