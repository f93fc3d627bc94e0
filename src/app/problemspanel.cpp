/*
 * Keeps a StoryChecker's problems in step with the memo's text and shows them as marks through the
 * memo's mark source, as a list rebuilt on a 150 ms single-shot timer, and as a summary sent by
 * countsChanged. Each text change hands the checker only the changed lines; recheckAll instead
 * builds a fresh checker from the setup maker and gives it every line. A check left pending is
 * continued by a zero-interval timer, and each round ends in checked(). AttachProblemsPanel builds
 * that setup from the engine's hub and wires the panel into the window.
 */
#include "app/problemspanel.h"

#include "app/afterfirstpaint.h"
#include "engine/storyengine.h"
#include "seams/system.h"
#include "seams/voicelist.h"
#include "slots/slotfile.h"
#include "stage/charactercheck.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace storvane {

namespace {

// Item data roles holding an entry's 1-based line and column, read back by goTo; the "… more"
// entry has neither and is ignored there.
constexpr int kLineRole = Qt::UserRole;
constexpr int kColumnRole = Qt::UserRole + 1;

/** The UTF-16 length of the first bytes of a line's UTF-8 text. */
int utf16Length(const QByteArray &utf8, qsizetype bytes)
{
    // The byte count is clamped to the line, so a column past its end maps to the line's length
    // and a negative one to 0. For example, in "é x" the first 3 bytes cover "é " and give 2.
    return int(QString::fromUtf8(utf8.left(std::clamp<qsizetype>(bytes, 0, utf8.size()))).size());
}

std::vector<std::string> blockTexts(const QTextDocument &document, int first, int last)
{
    std::vector<std::string> lines;
    // Blocks first..last inclusive; an empty range or an invalid first block gives no lines.
    lines.reserve(size_t(std::max(0, last - first + 1)));
    for (QTextBlock block = document.findBlockByNumber(first);
         block.isValid() && block.blockNumber() <= last; block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

QString plural(size_t count, const char *one, const char *many)
{
    return QString::number(count) + " " + (count == 1 ? one : many);
}

} // namespace

ProblemsPanel::ProblemsPanel(TColorMemo &memo, SetupMaker makeSetup, QWidget *parent)
    : QDockWidget("Problems", parent)
    , m_memo(memo)
    , m_makeSetup(std::move(makeSetup))
    , m_checker(std::make_unique<StoryChecker>(StoryCheckSetup())) // nothing to check yet
    , m_list(new QListWidget(this))
    , m_listTimer(new QTimer(this))
    , m_checkTimer(new QTimer(this))
{
    setObjectName("ProblemsPanel");
    m_list->setObjectName("problemsList");
    setWidget(m_list);
    m_listTimer->setSingleShot(true);
    // Each checked() restarts this timer, so a run of keystrokes rebuilds the list only once.
    m_listTimer->setInterval(150);
    // What a keystroke cannot settle within kLineBudget lines goes on between events.
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(0);
    connect(m_checkTimer, &QTimer::timeout, this, [this] {
        m_checker->continueCheck();
        checked();
    });
    connect(m_listTimer, &QTimer::timeout, this, &ProblemsPanel::refreshList);
    connect(m_list, &QListWidget::itemClicked, this, &ProblemsPanel::goTo);
    connect(m_list, &QListWidget::itemActivated, this, &ProblemsPanel::goTo);
    connect(
        m_memo.document(), &QTextDocument::contentsChange, this, &ProblemsPanel::contentsChanged);
    m_memo.AddMarkSource([this](int first, int last, std::vector<TColorMemo::TTextMark> &marks) {
        marksOf(first, last, marks);
    });
    refreshList();
}

ProblemsPanel::~ProblemsPanel() = default;

void ProblemsPanel::start()
{
    if (!m_started)
        recheckAll();
}

void ProblemsPanel::recheckAll()
{
    m_started = true;
    // A fresh setup each time picks up the hub's current folder, character and voices; the old
    // checker and its results are dropped.
    m_checker = std::make_unique<StoryChecker>(m_makeSetup());
    m_checker->setLineBudget(kLineBudget);
    m_checker->setLines(blockTexts(*m_memo.document(), 0, m_memo.document()->blockCount() - 1));
    checked();
}

void ProblemsPanel::checked()
{
    m_memo.viewport()->update();
    Q_EMIT countsChanged(summary());
    m_listTimer->start();
    // More is left to check: it goes on at the next event-loop pass, which calls checked() again
    // until nothing is pending.
    if (m_checker->pending())
        m_checkTimer->start();
}

QString ProblemsPanel::summary() const
{
    const size_t errors = m_checker->errorCount();
    const size_t warnings = m_checker->warningCount();
    if (errors + warnings == 0)
        return "No problems";
    return plural(errors, "error", "errors") + ", " + plural(warnings, "warning", "warnings");
}

void ProblemsPanel::contentsChanged(int position, int, int added)
{
    if (!m_started)
        return; // the whole text is checked at the start
    const QTextDocument &document = *m_memo.document();
    // position + added is the end of the inserted text, so last is the final block it touches.
    const int first = document.findBlock(position).blockNumber();
    const int last = document.findBlock(position + added).blockNumber();
    const int lines = document.blockCount();
    const int newLines = std::max(0, last - first + 1);
    const long long removed
        = (long long)newLines - ((long long)lines - (long long)m_checker->lineCount());
    if (first < 0 || removed < 0 || size_t(first) + size_t(removed) > m_checker->lineCount()) {
        recheckAll(); // the change cannot be placed: take it whole
        return;
    }
    // The lines are still replaced below, so marks and counts follow at once; the full recheck
    // runs after pending events.
    if (first == 0 && size_t(removed) == m_checker->lineCount() && lines > 1) {
        // The whole text was replaced (a story opened): the story's folder may be another now,
        // and is set once the opening is done.
        QTimer::singleShot(0, this, &ProblemsPanel::recheckAll);
    }
    m_checker->replaceLines(size_t(first), size_t(removed), blockTexts(document, first, last));
    checked();
}

void ProblemsPanel::marksOf(
    int firstBlock, int lastBlock, std::vector<TColorMemo::TTextMark> &marks) const
{
    const QTextDocument &document = *m_memo.document();
    for (int line = firstBlock; line <= lastBlock; ++line) {
        const std::vector<StoryProblem> problems = m_checker->problemsOf(size_t(line));
        if (problems.empty())
            continue;
        const QTextBlock block = document.findBlockByNumber(line);
        if (!block.isValid())
            continue;
        const QByteArray utf8 = block.text().toUtf8();
        for (const StoryProblem &problem : problems) {
            // Columns and lengths are 1-based byte offsets into the line's UTF-8, turned here into
            // UTF-16 positions within the block.
            const qsizetype start = qsizetype(problem.column - 1);
            const int from = utf16Length(utf8, start);
            const int to = utf16Length(utf8, start + qsizetype(problem.length));
            TColorMemo::TTextMark mark;
            mark.Position = block.position() + from;
            // At least one character, so a zero-length problem still shows a mark.
            mark.Length = std::max(1, to - from);
            const bool error = problem.severity == ProblemSeverity::Error;
            mark.Color = error ? errorColor() : warningColor();
            mark.Tip = QString(error ? "Error: " : "Warning: ")
                + QString::fromStdString(problem.message);
            marks.push_back(mark);
        }
    }
}

void ProblemsPanel::refreshList()
{
    const std::vector<StoryProblem> problems = m_checker->problems();
    // Updates stay off while the items are added, so the list repaints once.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    int shown = 0;
    for (const StoryProblem &problem : problems) {
        // Once kListLimit entries are shown, one more entry tells the rest. For example, 1500
        // problems give 1000 entries and "… and 500 more".
        if (shown == kListLimit) {
            auto *more = new QListWidgetItem(
                QString("… and %1 more").arg(qulonglong(problems.size()) - kListLimit), m_list);
            more->setFlags(Qt::ItemIsEnabled);
            break;
        }
        const bool error = problem.severity == ProblemSeverity::Error;
        auto *item = new QListWidgetItem(QString("%1  line %2, column %3: %4")
                                             .arg(error ? "error" : "warning")
                                             .arg(problem.line)
                                             .arg(problem.column)
                                             .arg(QString::fromStdString(problem.message)),
            m_list);
        item->setForeground(error ? errorColor() : warningColor().darker(130));
        item->setData(kLineRole, int(problem.line));
        item->setData(kColumnRole, int(problem.column));
        ++shown;
    }
    m_list->setUpdatesEnabled(true);
    setWindowTitle(problems.empty() ? QString("Problems") : "Problems (" + summary() + ")");
}

void ProblemsPanel::goTo(QListWidgetItem *item)
{
    if (!item || !item->data(kLineRole).isValid())
        return;
    const QTextBlock block
        = m_memo.document()->findBlockByNumber(item->data(kLineRole).toInt() - 1);
    if (!block.isValid())
        return;
    const QByteArray utf8 = block.text().toUtf8();
    QTextCursor cursor(block);
    // The same byte-to-UTF-16 conversion as the marks, so the caret lands on the problem's first
    // character.
    cursor.setPosition(block.position() + utf16Length(utf8, item->data(kColumnRole).toInt() - 1));
    m_memo.setTextCursor(cursor);
    m_memo.ensureCursorVisible();
    m_memo.setFocus();
}

ProblemsPanel *AttachProblemsPanel(QMainWindow &window, TColorMemo &memo, StoryEngine &engine)
{
    CharacterHub &hub = engine.hub;
    auto facts = MakeCharacterFacts();
    // The panel's own check of character files: the editor's tells the user of each bad file
    // in a message, which only a reading should bring up.
    auto checkCharacter = MakeCharacterCheck({});
    // Captures the hub by reference, so the panel must not outlive the engine; facts and the
    // character check are copied into each setup.
    auto makeSetup = [&hub, facts, checkCharacter] {
        StoryCheckSetup setup;
        setup.paths = hub.paths();
        setup.paths.checkCharacter = checkCharacter;
        setup.storyFolder = hub.StoryFolder;
        setup.startCharacter = ResolveCharacterFile(hub.paths(), hub.ProgramOptions.CharacterFile);
        // When the option's character resolves to nothing, the default character file is used.
        if (setup.startCharacter.empty())
            setup.startCharacter
                = ResolveCharacterFile(hub.paths(), DefaultCharacterFile(hub.paths()));
        // Both readers answer std::nullopt for a file the facts know nothing of.
        setup.animationsOf = [facts](const std::string &file) {
            const auto known = facts(file);
            return known ? std::optional(known->animations) : std::nullopt;
        };
        setup.sizeOf = [facts](const std::string &file) {
            const auto known = facts(file);
            return known ? std::optional(std::make_pair(known->width, known->height))
                         : std::nullopt;
        };
        if (const IScreen *screen = hub.platform().screen) {
            setup.screenWidth = screen->width();
            setup.screenHeight = screen->height();
        }
        if (IVoiceList *voices = hub.platform().voices) {
            std::vector<std::string> ids;
            // Voice engines are numbered from 1. A VoiceError ends the listing and keeps the ids
            // gathered before it.
            try {
                for (int i = 1; i <= voices->countEngines(); ++i)
                    ids.push_back(voices->modeID(i));
            } catch (const VoiceError &) { }
            // With no ids, voiceInstalled stays unset in the setup.
            if (!ids.empty())
                setup.voiceInstalled = [ids](const std::string &id) {
                    return std::find(ids.begin(), ids.end(), id) != ids.end();
                };
        }
        return setup;
    };
    auto *panel = new ProblemsPanel(memo, makeSetup, &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, panel);
    // Checking begins only after the window's first paint; until then, changes pass unchecked.
    AfterFirstPaint(&window, [panel] { panel->start(); });

    // The View menu, made before Help when the window has none yet.
    QMenu *view = nullptr;
    QAction *help = nullptr;
    // Menus are matched by title with '&' removed, so "&View" and "View" both match.
    for (QAction *action : window.menuBar()->actions()) {
        const QString name = action->text().remove('&');
        if (action->menu() && name == "View")
            view = action->menu();
        else if (action->menu() && name == "Help")
            help = action;
    }
    if (!view) {
        view = new QMenu("&View", &window);
        // With no Help menu, help is null and the new menu goes last.
        window.menuBar()->insertMenu(help, view);
    }
    QAction *toggle = panel->toggleViewAction();
    toggle->setObjectName("ViewProblems");
    view->addAction(toggle);

    // Starts from the current summary; countsChanged keeps it in step after each check.
    auto *counts = new QLabel(panel->summary(), &window);
    counts->setObjectName("problemCounts");
    window.statusBar()->addPermanentWidget(counts);
    QObject::connect(panel, &ProblemsPanel::countsChanged, counts, &QLabel::setText);
    return panel;
}

} // namespace storvane
