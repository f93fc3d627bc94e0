#include "app/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace storvane {

namespace {

// Signal handlers can only reach state that lives outside any object.
volatile std::sig_atomic_t g_received = 0;
std::atomic<int> g_wakeRead { -1 };
std::atomic<int> g_wakeWrite { -1 };
// What the signals did before install(), put back by uninstall().
bool g_installed = false;
struct sigaction g_before[2];
const int kSignals[2] = { SIGTERM, SIGINT };

extern "C" void OnTerminationSignal(int signal)
{
    if (g_received != 0) {
        // Already on the way out and asked again: end now, as without a handler.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_received = signal;
    const int savedErrno = errno;
    const int fd = g_wakeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = char(signal);
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

void TerminationSignals::install()
{
    if (g_wakeRead.load() < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead = fds[0];
            g_wakeWrite = fds[1];
        }
    }
    if (g_installed)
        return;
    g_installed = true;
    for (int i = 0; i < 2; ++i) {
        sigaction(kSignals[i], nullptr, &g_before[i]);
        // A signal the program was started with ignored stays ignored, as a shell's background
        // job expects of SIGINT: the terminal's Ctrl+C is meant for the foreground job only.
        if (g_before[i].sa_handler != SIG_IGN)
            setHandler(kSignals[i], OnTerminationSignal);
    }
}

bool TerminationSignals::installed()
{
    return g_installed;
}

int TerminationSignals::received()
{
    return g_received;
}

int TerminationSignals::wakeFd()
{
    return g_wakeRead.load();
}

void TerminationSignals::drain()
{
    const int fd = g_wakeRead.load();
    if (fd < 0)
        return;
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) { }
}

void TerminationSignals::uninstall()
{
    if (g_installed)
        for (int i = 0; i < 2; ++i)
            sigaction(kSignals[i], &g_before[i], nullptr);
    g_installed = false;
    drain();
    g_received = 0;
}

} // namespace storvane
