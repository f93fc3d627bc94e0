#pragma once

namespace storvane {

/**
 * SIGTERM (a logout, a service manager) and SIGINT (Ctrl+C) turned into
 * something the program can act on in its own time, instead of ending it
 * on the spot: the editor closes its window, an unfinished WAV file is
 * removed. The handler only records the signal and wakes a pipe, so the
 * program decides what to do outside signal context. A second signal
 * while the first is still being handled ends the process the usual way,
 * so a program stuck on its way out can still be stopped.
 *
 * There is one set of handlers per process; installing them again changes
 * nothing, and a signal already recorded stays recorded. A signal the
 * process was started with ignored (SIGINT in a shell's background job)
 * is left ignored.
 */
class TerminationSignals
{
public:
    /** Installs the handlers (once is enough, more is harmless). */
    static void install();
    /** Whether the handlers are installed. */
    static bool installed();
    /** The signal received since install(), or 0. */
    static int received();
    /**
     * A file descriptor that becomes readable when a signal arrives (for a
     * socket notifier or poll); -1 before install(). Read it empty with
     * drain().
     */
    static int wakeFd();
    /** Empties the wake-up pipe. */
    static void drain();
    /** Puts back what the signals did before install() and forgets a signal recorded. */
    static void uninstall();
    /** The exit status a command-line run stopped by signal reports: 128 + the signal. */
    static int exitStatus(int signal) { return 128 + signal; }
};

/**
 * Handles SIGINT and SIGTERM for the length of one command-line rendering.
 * Inside a program that handles them already (the editor exporting a
 * video) it leaves the handlers as they are.
 */
class TerminationScope
{
public:
    TerminationScope()
        : m_owner(!TerminationSignals::installed())
    {
        if (m_owner)
            TerminationSignals::install();
    }
    ~TerminationScope()
    {
        if (m_owner)
            TerminationSignals::uninstall();
    }
    TerminationScope(const TerminationScope &) = delete;
    TerminationScope &operator=(const TerminationScope &) = delete;

private:
    bool m_owner;
};

} // namespace storvane
