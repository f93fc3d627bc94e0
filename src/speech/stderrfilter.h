#pragma once

#include <functional>
#include <string>

namespace storvane {

/**
 * Catches what is printed on the process's standard error while it lives
 * and, when it ends, passes on every line that keep() accepts, in order.
 * For libraries that print notices of their own on standard error (espeak-ng
 * names every language whose dictionary is partial, on every start) while
 * their real failures must still reach the user.
 *
 * Standard error is the whole process's: lines other threads print in the
 * meantime are caught too, and come out late rather than never.
 */
class StderrFilter
{
public:
    using Keep = std::function<bool(const std::string &line)>;

    explicit StderrFilter(Keep keep);
    ~StderrFilter();
    StderrFilter(const StderrFilter &) = delete;
    StderrFilter &operator=(const StderrFilter &) = delete;

private:
    struct Impl;
    Impl *m_impl;
};

/** True for espeak-ng's own notices that say nothing is wrong (a partial dictionary). */
bool IsEspeakNotice(const std::string &line);

} // namespace storvane
