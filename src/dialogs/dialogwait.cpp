#include "dialogs/dialogwait.h"

#include <QEventLoop>

#include <algorithm>

namespace storvane {

bool DialogWait::Run()
{
    m_done = false;
    QEventLoop loop;
    m_loops.push_back(&loop);
    // Returns at once when the program is already quitting, and ends when it quits.
    loop.exec();
    m_loops.erase(std::find(m_loops.begin(), m_loops.end(), &loop));
    return m_done;
}

void DialogWait::Finish()
{
    m_done = true;
    for (QEventLoop *loop : m_loops)
        loop->quit();
}

void DialogWait::Cancel()
{
    for (QEventLoop *loop : m_loops)
        loop->quit();
}

} // namespace storvane
