#include "speech/stderrfilter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace storvane {

struct StderrFilter::Impl
{
    Keep keep;
    int savedFd = -1;
    std::thread reader;
    std::string caught;
};

namespace {

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

} // namespace

StderrFilter::StderrFilter(Keep keep)
    : m_impl(new Impl)
{
    m_impl->keep = std::move(keep);
    int fds[2];
    std::fflush(stderr);
    // Without a standard error (closed by the caller) there is nothing to keep clean; the pipe
    // would also take its number.
    if (::fcntl(2, F_GETFD) < 0 || ::pipe2(fds, O_CLOEXEC) != 0)
        return; // nothing is filtered, nothing is lost
    m_impl->savedFd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (m_impl->savedFd < 0 || ::dup2(fds[1], 2) < 0) {
        if (m_impl->savedFd >= 0)
            ::close(m_impl->savedFd);
        m_impl->savedFd = -1;
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    ::close(fds[1]);
    // Read as it comes, so a talkative library never fills the pipe and waits on it.
    m_impl->reader = std::thread([impl = m_impl, fd = fds[0]] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            impl->caught.append(buffer, size_t(n));
        }
        ::close(fd);
    });
}

StderrFilter::~StderrFilter()
{
    if (m_impl->savedFd >= 0) {
        std::fflush(stderr);
        ::dup2(m_impl->savedFd, 2); // the pipe's last writer goes: the reader sees its end
        m_impl->reader.join();
        const std::string &text = m_impl->caught;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(at, end - at);
            std::string bare = line;
            while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
                bare.pop_back();
            if (m_impl->keep(bare))
                writeAll(2, line.data(), line.size());
            at = end;
        }
        ::close(m_impl->savedFd);
    }
    delete m_impl;
}

bool IsEspeakNotice(const std::string &line)
{
    return line.rfind("Full dictionary is not installed for ", 0) == 0;
}

} // namespace storvane
