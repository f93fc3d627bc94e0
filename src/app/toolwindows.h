#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace storvane {

class IMediaPlayer;
class IScriptEditor;
class RealPlatform;
class StoryEngine;
class TAboutForm;
class TAnimationForm;
class TAnswerForm;
class TPianoForm;
class TWebForm;
class Tsounds;

/**
 * The tool windows of the editor: sound chooser, about box, prompt, song
 * builder, web-page dialog and animation picker, created once in that
 * order, and the main window's commands that go through them.
 */
/** The longest sound name a "&&SFX" command carries whole. */
constexpr int kMaxSoundReference = 34;

/**
 * How an "&&SFX" command names the chosen sound file (with any "=volume=N"
 * after it): relative to the story's folder, where the reader looks for it,
 * so a sound in a subfolder of it is found; the bare name when no story
 * folder is known, the file lies outside the story's folder (the reader
 * refuses a name leading out of it), or the relative path would not fit in
 * a command (a blank ends it).
 */
QString SoundReference(const QString &chosen, const std::string &storyFolder);

class ToolWindows
{
public:
    /** The program's windows: previews play on their own player over the real audio. */
    ToolWindows(StoryEngine &engine, RealPlatform &devices, IScriptEditor &editor);
    /**
     * The same windows over any preview player; animationLists are the
     * places of "animations.txt", the first readable one is used.
     */
    ToolWindows(StoryEngine &engine, IMediaPlayer &previewPlayer, IScriptEditor &editor,
        std::vector<std::string> animationLists);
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
    /** The same with the prompt's title. */
    QString AskAnswer(const QString &title, const QString &question, const QString &initial);
    /** The sound chooser: the chosen path; empty for "No Sound" or when the window was closed. */
    QString ChooseSound(const QString &initialFile, const QString &labelText);

    /** Ends the waits of the prompt and the sound chooser (the program is closing). */
    void CancelWaits();
    /** Who opens help topics for the song builder and the web-page dialog. */
    void SetHelpViewer(const std::function<void(const QString &topic)> &viewer);

    Tsounds &sounds();
    TAnswerForm &answerForm();
    TPianoForm &pianoForm();
    TWebForm &webForm();
    TAnimationForm &animationForm();
    /** The about box while it exists (it is gone once closed). */
    TAboutForm *aboutForm() const;

private:
    struct Preview;
    struct Windows;
    void create(IMediaPlayer &previewPlayer, std::vector<std::string> animationLists);

    StoryEngine &m_engine;
    IScriptEditor &m_editor;
    std::unique_ptr<Preview> m_preview;
    std::unique_ptr<Windows> m_windows;
};

} // namespace storvane
