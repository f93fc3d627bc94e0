#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QCompleter;
class QStringListModel;

namespace storvane {

class ProblemsPanel;
class StoryEngine;
class TColorMemo;

/**
 * Completes names as they are typed in the memo: after "&&" the animations
 * of the character in effect at that line (and the other command words),
 * after "$$CC" the installed characters, after "&&sfx" the sound files of
 * the story's folder. The list pops up under the caret, filtered by what is
 * typed; Enter or Tab takes the chosen name, Escape closes the list.
 */
class ScriptCompleter : public QObject
{
    Q_OBJECT

public:
    struct Sources
    {
        /** The animation names of the character in effect at a line (0-based). */
        std::function<QStringList(int line)> animationsAt;
        std::function<QStringList()> characters;
        std::function<QStringList()> soundFiles;
    };

    ScriptCompleter(TColorMemo &memo, Sources sources, QObject *parent = nullptr);

    QCompleter *completer() const { return m_completer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void insert(const QString &name);

    TColorMemo &m_memo;
    Sources m_sources;
    QCompleter *m_completer;
    QStringListModel *m_model;
    bool m_typed = false;
    int m_prefixLength = 0;
};

/**
 * Completion for the story memo: animations as the Problems panel's check
 * knows the character in effect, characters from the characters folders,
 * sound files from the folder of the story opened last.
 */
ScriptCompleter *AttachScriptCompleter(TColorMemo &memo, ProblemsPanel &panel, StoryEngine &engine);

} // namespace storvane
