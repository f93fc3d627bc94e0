#pragma once

#include <iosfwd>
#include <string>

namespace storvane {

/**
 * Watches what a command-line mode prints (on standard output) for a
 * write that fails: a full disk, /dev/full, a closed descriptor. A stream
 * in error takes nothing more, so the first failure is the one told.
 */
class PrintedOutput
{
public:
    explicit PrintedOutput(std::ostream &out)
        : m_out(out)
    { }

    /** To call after each piece printed: false once a write has failed. */
    bool good();
    /**
     * Flushes the stream. When anything printed was lost, says so on err
     * ("storvane: cannot write WHAT: REASON") and answers false.
     */
    bool finish(std::ostream &err, const std::string &what);

private:
    std::ostream &m_out;
    bool m_failed = false;
    int m_errno = 0; // as the failed write left it
};

} // namespace storvane
