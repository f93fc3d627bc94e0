/*
 * Checks the Qt-backed system services in real time. WaitMs on a QtClockPump must deliver queued
 * Qt events and return no sooner than its deadline without spinning. QtShell::openUrl must refuse
 * anything but a well-formed web address. StdRandom::next(n) must stay in 0..n−1, answering 0 for
 * n of 0.
 */
#include "common/waiting.h"
#include "qtsystem/qtsystem.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace storvane;

namespace {

class QtSystemTest : public testing::Test
{
protected:
    // QCoreApplication keeps using argc and argv, so they are static; one instance serves every
    // test and is never deleted, and QTimer needs it to deliver timeouts.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "qtsystem_tests";
        static char *argv[] = { name, nullptr };
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};

TEST_F(QtSystemTest, AWaitDeliversEventsAndReturnsAtItsDeadline)
{
    QtClockPump clock;
    bool fired = false;
    // Fires only if the wait pumps the event loop.
    QTimer::singleShot(20, [&] { fired = true; });
    const int64_t start = clock.tickMs();
    WaitMs(clock, 60);
    const int64_t waited = clock.tickMs() - start;
    EXPECT_TRUE(fired);
    EXPECT_GE(waited, 60);
}

TEST_F(QtSystemTest, AWaitSleepsInsteadOfSpinning)
{
    QtClockPump clock;
    const std::clock_t cpuStart = std::clock();
    WaitMs(clock, 200);
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // A busy loop would burn about the whole 200 ms.
    EXPECT_LT(cpuMs, 100.0);
}

TEST_F(QtSystemTest, ShellOpensNothingButWebAddresses)
{
    QtShell shell;
    for (const char *address : { "file:///etc/passwd", "javascript:alert(1)", "www.example.org",
             "http://", "http://exa mple.org", "ftp://example.org", "" })
        EXPECT_FALSE(shell.openUrl(address)) << address;
}

TEST_F(QtSystemTest, RandomDrawsStayInTheirRange)
{
    StdRandom random;
    random.seedFromClock();
    for (int i = 0; i < 1000; ++i) {
        const int draw = random.next(4);
        EXPECT_GE(draw, 0);
        EXPECT_LT(draw, 4);
    }
    EXPECT_EQ(random.next(0), 0);
}

} // namespace
