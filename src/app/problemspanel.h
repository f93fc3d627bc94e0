#pragma once

#include "colormemo/colormemo.h"
#include "engine/storycheck.h"

#include <QDockWidget>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMainWindow;
class QTimer;

namespace storvane {

class StoryEngine;

/**
 * The story's problems while it is typed: a dockable list (one click goes
 * to the line), a wavy line under each problem in the memo (red for an
 * error, amber for a warning) with the message as its tool tip, and the
 * counts in the window's status bar. Every change of the text re-checks
 * only the lines it can affect: up to kLineBudget of them at once, the
 * rest between events; the list is rebuilt a moment after the typing
 * pauses, so keystrokes never wait for it.
 */
class ProblemsPanel : public QDockWidget
{
    Q_OBJECT

public:
    /** Makes what a check starts from: the folders, the live character, the readers. */
    using SetupMaker = std::function<StoryCheckSetup()>;

    ProblemsPanel(TColorMemo &memo, SetupMaker makeSetup, QWidget *parent = nullptr);
    ~ProblemsPanel() override;

    /** Checks the whole text anew (a story was opened, files may have come or gone). */
    void recheckAll();
    /**
     * Starts checking, unless recheckAll() started it already. Until then the panel stands
     * empty and changes pass unchecked: a check loads every character the story names, which
     * the story window does not wait for at start-up.
     */
    void start();
    const StoryChecker &checker() const { return *m_checker; }
    StoryChecker &checker() { return *m_checker; }
    /** "2 errors, 1 warning"; "No problems" when there are none. */
    QString summary() const;
    QListWidget *list() const { return m_list; }
    /** Lines a change re-checks at once; a longer reach goes on between events. */
    static constexpr size_t kLineBudget = 2000;
    /** The list shows at most this many problems (and says how many more there are). */
    static constexpr int kListLimit = 1000;

    static QColor errorColor() { return QColor(220, 0, 0); }
    static QColor warningColor() { return QColor(230, 140, 0); }

Q_SIGNALS:
    /** The counts changed; the list follows a moment later. */
    void countsChanged(const QString &summary);

private:
    void contentsChanged(int position, int removed, int added);
    void goTo(QListWidgetItem *item);
    void refreshList();
    /** After a check: the marks, the counts, the list a moment later, and any rest to do. */
    void checked();
    void marksOf(int firstBlock, int lastBlock, std::vector<TColorMemo::TTextMark> &marks) const;

    TColorMemo &m_memo;
    SetupMaker m_makeSetup;
    std::unique_ptr<StoryChecker> m_checker;
    QListWidget *m_list;
    QTimer *m_listTimer;
    QTimer *m_checkTimer;
    bool m_started = false;
};

/**
 * Puts a Problems panel on the story window: docked below, with its toggle
 * in the View menu and the counts in the status bar. The check starts from
 * the engine's live character and paths and the story's folder, once the
 * window has been painted.
 */
ProblemsPanel *AttachProblemsPanel(QMainWindow &window, TColorMemo &memo, StoryEngine &engine);

} // namespace storvane
