// Takes the pictures of the song builder and the animation picker for the
// documentation: dialogs_screenshots OUTPUT_FOLDER (run it under xvfb-run).
#include "dialogs/animationform.h"
#include "dialogsfixture.h"
#include "song/pianoform.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTest>

#include <iostream>

using namespace storvane;
using namespace storvane::testing;

namespace {

// Shows and raises the window, waits for it to be exposed and then 200 ms more so painting
// finishes, then saves a grab of it. It returns false and reports to standard error when the image
// cannot be written. The exposure result is ignored, so a missing expose only shortens the wait.
bool Save(QWidget &window, const QString &file)
{
    window.show();
    window.raise();
    (void)QTest::qWaitForWindowExposed(&window);
    QTest::qWait(200);
    if (!window.grab().save(file)) {
        std::cerr << "dialogs_screenshots: cannot write " << file.toStdString() << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Exits with 2 on wrong usage and with 1 on any failure below.
    if (argc != 2) {
        std::cerr << "usage: dialogs_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + "/";
    const std::string data = STORVANE_SOURCE_DATA;

    // Bramble's own animations on the simulated character.
    QFile character(QString::fromStdString(data + "/characters/bramble.vpc"));
    if (!character.open(QIODevice::ReadOnly)) {
        std::cerr << "dialogs_screenshots: cannot read bramble.vpc\n";
        return 1;
    }
    SimPlatform sim;
    // The simulated character's animation list is replaced by the keys of the "animations" object
    // in the character file.
    sim.agent.traits().animations.clear();
    for (const QString &name :
        QJsonDocument::fromJson(character.readAll())["animations"].toObject().keys())
        sim.agent.traits().animations.push_back(name.toStdString());

    TempDir dir;
    Paths paths;
    paths.appDir = dir.path();
    paths.charactersDir = data + "/characters/";
    StoryEngine engine(sim.platform(), paths);
    engine.loader.LoadCharacter(10, " ", 1, 1, 1);
    // Runs the simulated clock until idle, so loading has finished before the windows are built.
    sim.clock.runUntilIdle();

    FakeScriptEditor editor;
    ToolWindows tools(engine, sim.media, editor, { data + "/animations.txt" });

    TPianoForm &piano = tools.pianoForm();
    const std::pair<const char *, const char *> notes[] = {
        { "Button14", "Twin" },
        { "Button14", "kle" },
        { "Button18", "twin" },
        { "Button18", "kle" },
        { "Button19", "lit" },
        { "Button19", "tle" },
        { "Button18", "star" },
    };
    // For each pair, the key sets the pitch, Add Note inserts its tag, and the word is typed after
    // it.
    for (const auto &[key, word] : notes) {
        piano.findChild<QPushButton *>(key)->click();
        piano.AddNoteBtn->click();
        piano.SongMemo->insertPlainText(word);
    }
    piano.SingWord->setText("star");
    bool ok = Save(piano, out + "songbuilder.png");

    TAnimationForm &picker = tools.animationForm();
    picker.FullAnimationList1Click();
    const auto wave = picker.ActionList->findItems("Wave", Qt::MatchExactly);
    // Wave is selected and scrolled to only when the list has it.
    if (!wave.isEmpty()) {
        picker.ActionList->setCurrentItem(wave.first());
        picker.ActionList->scrollToItem(wave.first());
    }
    // Save runs before the && so the second picture is taken even when the first failed.
    ok = Save(picker, out + "animationpicker.png") && ok;
    return ok ? 0 : 1;
}
