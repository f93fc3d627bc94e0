/*
 * Keeps the first failed write and the errno it left, so finish() flushes once and tells that
 * failure on err.
 */
#include "app/printedoutput.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace storvane {

bool PrintedOutput::good()
{
    if (!m_failed && !m_out) {
        m_failed = true;
        m_errno = errno;
    }
    return !m_failed;
}

bool PrintedOutput::finish(std::ostream &err, const std::string &what)
{
    if (!m_failed) {
        // Cleared first, so a failing flush leaves its own errno.
        errno = 0;
        m_out.flush();
        good();
    }
    if (!m_failed)
        return true;
    err << "storvane: cannot write " << what;
    if (m_errno != 0)
        err << ": " << std::strerror(m_errno);
    err << "\n";
    return false;
}

} // namespace storvane
