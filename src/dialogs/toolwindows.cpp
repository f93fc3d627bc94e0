/*
 * Holds the engine, the devices and the editor that the tool-window commands work with. It owns
 * the windows' holder through a unique pointer, so the holder's definition stays in this source
 * and the destructor must be defined here.
 */
#include "dialogs/toolwindows.h"

#include "app/scripteditor.h"

namespace storvane {

struct ToolWindows::Windows
{
};

ToolWindows::ToolWindows(StoryEngine &engine, RealPlatform &devices, IScriptEditor &editor)
    : m_windows(std::make_unique<Windows>()), m_engine(engine), m_devices(devices), m_editor(editor)
{
}

ToolWindows::~ToolWindows() = default;

void ToolWindows::InsertAniBtnClick() { }
void ToolWindows::SfxAddBtnClick() { }
void ToolWindows::VolChgBtnClick() { }
void ToolWindows::AddPreloadStatement1Click() { }
void ToolWindows::InsertWebPageLoad1Click() { }
void ToolWindows::SongBuilder1Click() { }
void ToolWindows::About1Click() { }

QString ToolWindows::AskAnswer(const QString &, const QString &initial)
{
    return initial;
}

} // namespace storvane
