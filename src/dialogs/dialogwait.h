#pragma once

#include <vector>

class QEventLoop;

namespace storvane {

/**
 * The wait of a dialog that returns an answer: the user-interface events
 * keep running until the dialog's ending control finishes it, the dialog
 * is closed some other way, or the program quits. A second wait started
 * while one runs shares the done flag, so one finish ends both.
 */
class DialogWait
{
public:
    DialogWait() = default;
    DialogWait(const DialogWait &) = delete;
    DialogWait &operator=(const DialogWait &) = delete;

    /** Clears the done flag and waits; true when the ending control finished the wait. */
    bool Run();
    /** Sets the done flag and ends every running wait. */
    void Finish();
    /** Ends every running wait without setting the done flag. */
    void Cancel();
    bool Waiting() const { return !m_loops.empty(); }

private:
    bool m_done = false;
    std::vector<QEventLoop *> m_loops;
};

} // namespace storvane
