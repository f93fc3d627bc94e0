#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QListWidget;
class QMenu;
class QPushButton;

namespace storvane {

class IScriptEditor;
class StoryEngine;

/**
 * The animation picker: a small tool window beside the main window that
 * inserts animation commands at the editor's caret, tries an animation on
 * the default character, and switches between the short list of names
 * from "animations.txt" and the full list of the character's animations.
 */
class TAnimationForm : public QWidget
{
    Q_OBJECT

public:
    /**
     * listFiles: where "animations.txt" may be, in order; the first one
     * that can be read is the short list.
     */
    TAnimationForm(StoryEngine &engine, IScriptEditor &editor, std::vector<std::string> listFiles,
        QWidget *parent = nullptr);

    /** The move and appear commands the reader carries out itself. */
    static const std::vector<std::string> &BuiltInNames();

    void AddBtnClick();
    void ActionListDblClick() { AddBtnClick(); }
    void TryBtnClick();
    void CloseBtnClick();
    void FullAnimationList1Click();
    void ShortAnimationList1Click();

    /** The names in the list, in the order shown. */
    QStringList Names() const;
    /**
     * Why a list file that is there could not be used (too large, not a
     * regular file), naming it; empty when each one could. Set by each
     * loading of the short list.
     */
    const std::string &listProblem() const { return m_listProblem; }

    QListWidget *ActionList;
    QPushButton *AddBtn;
    QPushButton *TryBtn;
    QPushButton *CloseBtn;
    QMenu *PopupMenu1;

private:
    bool loadShortList();
    void setNames(const QStringList &names);
    /** Widens the window where its title or a name would be cut. */
    void fitWidth();

    StoryEngine &m_engine;
    IScriptEditor &m_editor;
    std::vector<std::string> m_listFiles;
    std::string m_listProblem;
};

} // namespace storvane
