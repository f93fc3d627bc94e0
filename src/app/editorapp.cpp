#include "app/editorapp.h"

#include "app/afterfirstpaint.h"
#include "app/audioform.h"
#include "app/editordialogs.h"
#include "app/netform.h"
#include "app/programpaths.h"
#include "app/realplatform.h"
#include "app/recentfiles.h"
#include "app/signalclose.h"
#include "app/startupprobe.h"
#include "app/storyform.h"
#include "app/termination.h"
#include "app/toolwindows.h"
#include "app/ttsform.h"
#include "colormemo/colormemo.h"
#include "common/textroutines.h"
#include "dialogs/animationform.h"
#include "engine/storyengine.h"
#include "slots/slotfile.h"
#include "speech/espeakspeech.h"
#include "stage/charactercheck.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <future>
#include <memory>

namespace storvane {

bool PreferXWayland()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

std::string SettingsFileProblems(const Paths &paths, const TAnimationForm &animations)
{
    std::string problems;
    if (const std::string slotFile = SlotFileProblem(paths); !slotFile.empty())
        problems += slotFile + "; the default character settings are used.\n";
    std::string recent;
    RecentFiles(AddBackslash(paths.appDir) + kSettingsFileName).read(&recent);
    if (!recent.empty())
        problems += recent + "; the recent-file list starts empty.\n";
    if (!animations.listProblem().empty())
        problems += animations.listProblem()
            + "; the animation list shipped with the program is used.\n";
    return problems;
}

int RunEditor(int argc, char **argv)
{
    // Under Wayland a program cannot place its own windows, yet the characters stand where the
    // story puts them: through XWayland they can, so it is used when there, unless the user chose.
    if (PreferXWayland())
        std::fprintf(stderr,
            "storvane: running through XWayland, so that the characters stand where the story "
            "puts them (QT_QPA_PLATFORM chooses otherwise)\n");
    // The voice engine starts while Qt connects to the display; the voices are made below.
    const std::future<void> espeakStarting = StartEspeakEarly();
    QApplication app(argc, argv);
    // Before the devices start: a logout or Ctrl+C closes the window rather than the process.
    TerminationSignals::install();
    // The display name follows the application name. Setting it as well would
    // make Qt append it to every window title ("... Rev. 1.09 - Vellopal Storvane").
    QApplication::setApplicationName("Vellopal Storvane");
    QApplication::setOrganizationName("Storvane");

    // A character file that cannot be loaded is passed over; the user hears of each such file
    // once, those found together in one message.
    QtPrompts *prompts = nullptr;
    auto skipped = std::make_shared<std::string>();
    Paths paths = ProgramPaths();
    paths.checkCharacter = MakeCharacterCheck([&prompts, skipped](const std::string &problem) {
        if (skipped->empty())
            QTimer::singleShot(0, QCoreApplication::instance(), [&prompts, skipped] {
                if (prompts)
                    prompts->message(*skipped);
                skipped->clear();
            });
        *skipped += problem + " It is skipped.\n";
    });
    // The sound device (on a desktop, a connection to its sound server) and its thread wait
    // for the first paint: nothing plays before the window is up.
    RealPlatform devices(paths, RealPlatform::SoundDevice::Later);
    prompts = &devices.prompts();
    StoryEngine engine(devices.platform(), paths);
    QtEditorDialogs dialogs(QString::fromStdString(DataDir() + "help"));

    // The windows, each created once, the main window first.
    TStoryForm storyForm(engine, dialogs);
    devices.prompts().setParent(&storyForm);
    std::unique_ptr<TTTSForm> ttsForm;
    std::unique_ptr<ToolWindows> tools;
    std::unique_ptr<TNetForm> netForm;
    std::unique_ptr<TAudioForm> audioForm;
    // Loading the main character and building the tool windows take most of the start-up: the
    // main window is on screen first, and they follow at once, with the hidden windows.
    AfterFirstPaint(&storyForm, [&] {
        devices.openSound();
        ttsForm = std::make_unique<TTTSForm>(engine, dialogs); // makes the main character live
        storyForm.setCharacterWindow(ttsForm.get());
        tools = std::make_unique<ToolWindows>(engine, devices, storyForm);
        tools->SetHelpViewer([&dialogs](const QString &topic) { dialogs.showHelp(topic); });
        storyForm.setToolWindows(tools.get());
        const std::string problems
            = devices.problems() + SettingsFileProblems(paths, tools->animationForm());
        if (!problems.empty())
            QTimer::singleShot(
                0, &storyForm, [&devices, problems] { devices.prompts().message(problems); });
        netForm = std::make_unique<TNetForm>();
        audioForm = std::make_unique<TAudioForm>(engine.volumes);
    });
    CloseOnTerminationSignals(storyForm);

    if (argc == 2) {
        const QString story = QFile::decodeName(argv[1]);
        // The story named on the command line finds its sounds, music and characters beside it,
        // as it does when read by --wav and when chosen with Load File.
        if (storyForm.OpenStory(story))
            engine.hub.StoryFolder
                = AddBackslash(FolderOf(QFileInfo(story).absoluteFilePath().toStdString()));
    } else if (storyForm.recentPath(0).isEmpty()) {
        // First start: a story that shows what scripts can do.
        storyForm.ShowSample(QString::fromStdString(DataDir() + "stories/welcome.vpz"));
    }
    // A signal that came while a message about the story was up (one too large, say) closed
    // the editor in that message's loop: the main loop must not start after it. The story was
    // only just opened, so there is no edit to keep.
    if (TerminationSignals::received() != 0)
        return 0;

    if (qEnvironmentVariableIsSet("STORVANE_STARTUP_PROBE"))
        new StartupProbe(&storyForm);
    storyForm.show();
    // Edits an earlier run could not save (it crashed or was killed) are offered back.
    QTimer::singleShot(0, &storyForm, [&storyForm] { storyForm.OfferRecovery(); });
    // For the tests that end the editor the hard way: text typed as soon as the window is up.
    if (const QString typed = qEnvironmentVariable("STORVANE_TYPE_AT_START"); !typed.isEmpty())
        QTimer::singleShot(
            0, &storyForm, [&storyForm, typed] { storyForm.memo1().insertPlainText(typed); });
    const int status = app.exec();
    storyForm.setToolWindows(nullptr);
    storyForm.setCharacterWindow(nullptr);
    return status;
}

} // namespace storvane
