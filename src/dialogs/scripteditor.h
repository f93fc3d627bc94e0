#pragma once

#include <QString>

class QWidget;

namespace storvane {

class TColorMemo;

/**
 * What the tool windows need of the main window: the two ways every
 * command puts a construct into the story, and the editor itself.
 */
class IScriptEditor
{
public:
    virtual ~IScriptEditor() = default;
    /** Replaces the selection with text; no line break of its own. */
    virtual void InsertInline(const QString &text) = 0;
    /** Inserts text as a line of its own at the caret. */
    virtual void InsertAtCursor(const QString &text) = 0;
    virtual TColorMemo &memo1() = 0;
    /** The main window, to place other windows beside it and to own dialogs. */
    virtual QWidget *mainWindow() = 0;
};

} // namespace storvane
