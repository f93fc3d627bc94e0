// The main window's Read menu and the state of a reading: the read buttons
// stay off and the status bar tells of the reading until its last request
// has ended, and Stop ends it at once.
#include "app/findbar.h"
#include "app/storyform.h"
#include "engine/storyengine.h"
#include "seams/agentcontrol.h"
#include "seams/system.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace storvane {

namespace {

/** How often a running reading is looked at: who speaks, whether it has ended. */
constexpr int kReadingTickMs = 100;
/** How often an idle character is looked at, for "Hide Agent When Idle". */
constexpr int kIdleTickMs = 500;

} // namespace

void TStoryForm::buildReadMenu()
{
    QMenu *read = new QMenu("&Read", this);
    menuBar()->insertMenu(menuBar()->actions().constLast(), read);
    ReadAll1 = read->addAction("&All", this, [this] { ReadAllBtnClick(); });
    ReadAll1->setShortcut(QKeySequence(Qt::Key_F5));
    ReadCursor1 = read->addAction("From &Cursor", this, [this] { ReadCursorClick(); });
    ReadCursor1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    ReadSel1 = read->addAction("&Selection", this, [this] { ReadSelBtnClick(); });
    ReadSel1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    read->addSeparator();
    Stop1 = read->addAction("S&top", this, [this] { StopClick(); });
    Stop1->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape belongs to Stop only while a reading runs; otherwise it closes lists and bars.
    Stop1->setEnabled(false);

    m_readingTimer = new QTimer(this);
    m_readingTimer->setInterval(kReadingTickMs);
    connect(m_readingTimer, &QTimer::timeout, this, [this] { ReadingTick(); });
    statusBar()->showMessage("Ready");

    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleTickMs);
    connect(m_idleTimer, &QTimer::timeout, this, [this] { IdleTick(kIdleTickMs); });
    m_idleTimer->start();
}

void TStoryForm::IdleTick(int elapsedMs)
{
    const OptionsModel &options = m_engine.hub.Options;
    bool shown = false;
    try {
        shown = m_engine.hub.LiveCharacter && m_engine.hub.LiveCharacter->visible();
    } catch (const AgentError &) { }
    if (!options.AgentHideCk || !shown || m_readingRunning || m_engine.hub.ReadingBusy
        || requestsPending()) {
        m_idleMs = 0;
        return;
    }
    m_idleMs += elapsedMs;
    if (m_idleMs >= options.HideSecs * 1000) {
        m_idleMs = 0;
        m_engine.commands.HideCharacter(false);
    }
}

void TStoryForm::setReadButtonsEnabled(bool enabled)
{
    for (QPushButton *button : { ReadAllBtn, ReadCursor, ReadSelBtn })
        button->setEnabled(enabled);
    StopBtn->setEnabled(!enabled);
    Stop1->setEnabled(!enabled);
}

void TStoryForm::runReading(const std::function<void()> &read)
{
    if (m_readingRunning || m_engine.hub.ReadingBusy) {
        // The read commands of the menu stay on, so that a key pressed now is answered.
        if (IPrompts *p = prompts())
            p->beep();
        statusBar()->showMessage("A reading is running: wait for its end, or press Stop (Esc).");
        return;
    }
    m_readingRunning = true;
    m_readerReturned = false;
    m_stopPressed = false;
    setReadButtonsEnabled(false);
    statusBar()->showMessage("Reading...");
    m_readingTimer->start();
    // The reader returns once it has passed every line to the character; the speech and
    // animations queued last go on after that, and the reading lasts until they end.
    read();
    m_readerReturned = true;
    ReadingTick();
}

bool TStoryForm::requestsPending() const
{
    const RequestPtr last = m_engine.hub.LastRequest;
    if (!last || last == m_engine.hub.LastCompletedRequest)
        return false;
    try {
        const RequestStatus status = last->status();
        return status == RequestStatus::Pending || status == RequestStatus::InProgress;
    } catch (const AgentError &) {
        return false; // a character that is gone has nothing more to do
    }
}

void TStoryForm::ReadingTick()
{
    if (!m_readingRunning)
        return;
    if (!m_readerReturned || requestsPending()) {
        if (m_stopPressed)
            return;
        QString name;
        try {
            if (m_engine.hub.LiveCharacter)
                name = QString::fromStdString(m_engine.hub.LiveCharacter->name());
        } catch (const AgentError &) { }
        statusBar()->showMessage(name.isEmpty()
                ? QStringLiteral("Reading... (Esc stops)")
                : QStringLiteral("Reading: %1 speaks... (Esc stops)").arg(name));
        return;
    }
    m_readingRunning = false;
    m_readingTimer->stop();
    setReadButtonsEnabled(true);
    statusBar()->showMessage(m_stopPressed ? "Reading stopped." : "Reading ended.", 5000);
}

void TStoryForm::StopClick()
{
    if (!m_readingRunning && !m_engine.hub.ReadingBusy) {
        // Escape with nothing to stop closes the find bar when it is open.
        if (m_findBar && !m_findBar->isHidden())
            m_findBar->close();
        return;
    }
    m_stopPressed = true;
    statusBar()->showMessage("Stopping the reading...");
    // Ends the speech, the animations, the sounds and the music at once; the reader leaves its
    // text and the character stays where it stands.
    m_engine.reader.StopReading();
    ReadingTick();
}

} // namespace storvane
