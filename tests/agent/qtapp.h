#pragma once

#include <QApplication>

namespace storvane::testing {

/** The one QApplication of the test program (offscreen platform). */
inline void EnsureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "agent_tests";
    static char *argv[] = { name, nullptr };
    new QApplication(argc, argv);
}

} // namespace storvane::testing
