/*
 * Implements the animation picker. The short list comes from the first readable file among the
 * list paths. The full list is the loaded character's animations, minus "Idle4_4" and "-ing"
 * names, plus the built-in move and appear commands. Both lists go through setNames, which fills
 * the list with case-insensitively sorted items and widens the window to fit. Add writes the
 * selected name into the editor, either as a voice tag or as an "&&" command, and Try runs it at
 * once after selecting slot 10.
 */
#include "dialogs/animationform.h"

#include "colormemo/colormemo.h"
#include "common/files.h"
#include "common/textroutines.h"
#include "dialogs/scripteditor.h"
#include "engine/storyengine.h"
#include "seams/system.h"

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>

namespace storvane {

namespace {

/** Sorts names alphabetically without regard to letter case, as a reader expects. */
class NameItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
    // Names equal apart from case are ordered by a case-sensitive comparison, so "Fly" and "fly"
    // always sort the same way.
    bool operator<(const QListWidgetItem &other) const override
    {
        const int c = text().compare(other.text(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : text() < other.text();
    }
};

} // namespace

const std::vector<std::string> &TAnimationForm::BuiltInNames()
{
    // Built once on first use and shared by every form.
    static const std::vector<std::string> names { "MoveToTopRight", "MoveToTopLeft",
        "MoveToBottomRight", "MoveToBottomLeft", "MoveToCenter", "Fly", "AppearTopRight",
        "AppearTopLeft", "AppearBottomRight", "AppearBottomLeft", "AppearCenter" };
    return names;
}

TAnimationForm::TAnimationForm(
    StoryEngine &engine, IScriptEditor &editor, std::vector<std::string> listFiles, QWidget *parent)
    : QWidget(
        parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , m_engine(engine)
    , m_editor(editor)
    , m_listFiles(std::move(listFiles))
{
    setObjectName("TAnimationForm");
    setWindowTitle("Add Animation");
    setFixedSize(137, 439);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::blue);
    setPalette(pal);
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);

    ActionList = new QListWidget(this);
    ActionList->setObjectName("ActionList");
    ActionList->setGeometry(9, 6, 118, 400);
    ActionList->setSortingEnabled(true);
    ActionList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ActionList, &QListWidget::itemDoubleClicked, this, [this] { ActionListDblClick(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->addAction("Full Animation List", this, [this] { FullAnimationList1Click(); });
    PopupMenu1->addAction("Short Animation List", this, [this] { ShortAnimationList1Click(); });
    // The menu opens at the click, mapped from viewport coordinates because that is where the list
    // reports the point.
    connect(ActionList, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { PopupMenu1->popup(ActionList->viewport()->mapToGlobal(at)); });

    AddBtn = new QPushButton("Add", this);
    AddBtn->setObjectName("AddBtn");
    AddBtn->setGeometry(9, 414, 34, 18);
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    TryBtn = new QPushButton("Try", this);
    TryBtn->setObjectName("TryBtn");
    TryBtn->setGeometry(47, 414, 34, 18);
    connect(TryBtn, &QPushButton::clicked, this, [this] { TryBtnClick(); });
    CloseBtn = new QPushButton("Close", this);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setGeometry(87, 414, 40, 18);
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });

    // FormCreate: the short list; without a readable file the list stays empty.
    loadShortList();
}

// Tries the files in order. A missing file is skipped without a message, while a file that cannot
// be read adds its error to m_listProblem. The first file that is read fills the list and returns
// true. When none is read, false comes back and the list keeps what it showed.
bool TAnimationForm::loadShortList()
{
    m_listProblem.clear();
    for (const std::string &file : m_listFiles) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            continue;
        std::string data, error;
        if (!ReadWholeFile(file, data, error, FileLimits::kAnimationList)) {
            // Named for the user; the next list (the one shipped with the program) stands in.
            m_listProblem += (m_listProblem.empty() ? "" : "\n") + error;
            continue;
        }
        QStringList names;
        // Splits on '\n' and drops a trailing '\r', so files with either line ending give the same
        // names. Blank lines are left out.
        for (QString line : QString::fromUtf8(data).split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                names.append(line);
        }
        setNames(names);
        return true;
    }
    return false;
}

void TAnimationForm::setNames(const QStringList &names)
{
    ActionList->clear();
    for (const QString &name : names)
        ActionList->addItem(new NameItem(name));
    fitWidth();
}

void TAnimationForm::fitWidth()
{
    // The window is as narrow as it was designed, and wider where a long name or the title
    // (beside the title bar's buttons) would be cut.
    constexpr int kDesignWidth = 137;
    constexpr int kTitleBarButtons = 72;
    // Worked example: with a 150-pixel name, a 1-pixel frame and a 17-pixel scroll bar, list is
    // 150 + 2 + 17 + 6 = 175. The width is then the largest of 137, 194 and the title width,
    // capped at 480. The list gets width - 19, which leaves a 9-pixel left margin and a 10-pixel
    // right margin.
    const int list = ActionList->sizeHintForColumn(0) + 2 * ActionList->frameWidth()
        + ActionList->verticalScrollBar()->sizeHint().width() + 6;
    const int title = fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarButtons;
    const int width = std::clamp(std::max({ kDesignWidth, list + 19, title }), kDesignWidth, 480);
    setFixedSize(width, height());
    ActionList->setGeometry(9, 6, width - 19, ActionList->height());
}

QStringList TAnimationForm::Names() const
{
    QStringList names;
    for (int i = 0; i < ActionList->count(); ++i)
        names.append(ActionList->item(i)->text());
    return names;
}

void TAnimationForm::AddBtnClick()
{
    const QListWidgetItem *item = ActionList->currentItem();
    // Only a current item that is also selected counts; otherwise nothing is inserted.
    if (!item || !item->isSelected())
        return;
    const QString name = item->text();
    // Three names are voice changes inserted inline as tags, where every other name becomes an
    // "&&" command at the cursor.
    if (name == "Whisper")
        m_editor.InsertInline("\\chr=\"Whisper\"\\");
    else if (name == "Emphasize")
        m_editor.InsertInline("\\emp\\");
    else if (name == "Monotone")
        m_editor.InsertInline("\\chr=\"Monotone\"\\");
    else
        m_editor.InsertAtCursor("&&" + name);

    // Hands the focus back to the editor's text when the main window is visible, so typing can go
    // on straight away.
    QWidget *main = m_editor.mainWindow();
    if (main && main->isVisible()) {
        main->activateWindow();
        m_editor.memo1().setFocus();
    }
}

void TAnimationForm::TryBtnClick()
{
    const QListWidgetItem *item = ActionList->currentItem();
    if (!item || !item->isSelected())
        return;
    const std::string name = item->text().toStdString();
    // Slot 10 is selected before running, the same slot the full list reads the character from.
    m_engine.slots.SelectSlot(10);
    m_engine.commands.ExecuteCommand(name);
}

void TAnimationForm::CloseBtnClick()
{
    hide();
}

void TAnimationForm::FullAnimationList1Click()
{
    // Sorting is off while the title and list change, then switched back on with an explicit
    // sortItems.
    ActionList->setSortingEnabled(false);
    m_engine.slots.SelectSlot(10);
    setWindowTitle(QString::fromStdString(m_engine.loader.CharacterDisplayName()) + " Animation");
    fitWidth();

    std::vector<std::string> list;
    m_engine.loader.ListAnimations(list);
    // Removes only the first "Idle4_4".
    const auto idle = std::find(list.begin(), list.end(), "Idle4_4");
    if (idle != list.end())
        list.erase(idle);
    // Talking, listening and other "-ing" states are no gestures for a script.
    std::erase_if(list,
        [](const std::string &name) { return LowerCase(name).find("ing") != std::string::npos; });
    // The built-in commands are added after the filtering, so names such as "Fly" are never
    // dropped by it.
    list.insert(list.end(), BuiltInNames().begin(), BuiltInNames().end());

    QStringList names;
    for (const std::string &name : list)
        names.append(QString::fromStdString(name));
    setNames(names);
    ActionList->setSortingEnabled(true);
    ActionList->sortItems();
    ActionList->viewport()->update();
}

void TAnimationForm::ShortAnimationList1Click()
{
    setWindowTitle("Add Animation");
    fitWidth();
    loadShortList();
    // The problem is reported only when a prompts object exists; the list is still shown either
    // way.
    if (!m_listProblem.empty())
        if (IPrompts *p = m_engine.hub.platform().prompts)
            p->error("The animation list cannot be used: " + m_listProblem);
    ActionList->setSortingEnabled(true);
}

} // namespace storvane
