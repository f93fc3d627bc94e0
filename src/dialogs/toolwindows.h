#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace storvane {

class IScriptEditor;
class RealPlatform;
class StoryEngine;

/**
 * The tool windows of the editor: sound chooser, about box, prompt, song
 * builder, web-page dialog and animation picker, created once in that
 * order, and the main window's commands that go through them.
 */
class ToolWindows
{
public:
    ToolWindows(StoryEngine &engine, RealPlatform &devices, IScriptEditor &editor);
    ~ToolWindows();

    // Main window commands.
    void InsertAniBtnClick();
    void SfxAddBtnClick();
    void VolChgBtnClick();
    void AddPreloadStatement1Click();
    void InsertWebPageLoad1Click();
    void SongBuilder1Click();
    void About1Click();

    /** The one-line prompt: waits for the user's answer; empty when the window was closed. */
    QString AskAnswer(const QString &question, const QString &initial = QString());

private:
    struct Windows;
    std::unique_ptr<Windows> m_windows;
    StoryEngine &m_engine;
    RealPlatform &m_devices;
    IScriptEditor &m_editor;
};

} // namespace storvane
