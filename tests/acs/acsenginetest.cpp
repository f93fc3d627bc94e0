#include "acs/acswriter.h"
#include "qtapp.h"
#include "stage/agentfakes.h"

#include "stage/agentcharacter.h"
#include "stage/agentengine.h"
#include "stage/classiccharacterloader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing;

// A character named by its file name in the characters folder plays its own embedded
// sounds, and a broken one is refused with the reader's message.
TEST(ClassicCharacterEngine, NamedCharacter_LoadsAndPlaysItsEmbeddedSounds)
{
    EnsureApplication();
    QTemporaryDir dir;
    WriteBytes(dir.filePath("wizard.acs").toStdString(), WriteAcs(FullCharacterPlan()));
    WriteBytes(dir.filePath("broken.acs").toStdString(), { 0xC3, 0xAB, 0xCD, 0xAB, 9 });

    FakeSynth synth;
    FakeAudio audio;
    FakeSoundFiles files;
    AgentEngineOptions options;
    options.manualClock = true;
    options.charactersDir = dir.path().toStdString();
    options.random = [](int bound) { return bound - 1; }; // takes no branch
    CharacterLoaders loaders;
    AddClassicCharacterLoader(loaders);
    AgentEngine engine(AgentDevices { &synth, &audio, &files }, options, loaders);
    audio.now = [&] { return engine.now(); };

    engine.load("Genie1", "wizard");
    auto character = engine.loaded("Genie1");
    ASSERT_TRUE(character);
    character->setSoundEffectsOn(true);
    character->show(true);
    engine.advance(0);
    audio.played.clear();
    character->play("wave"); // frame 0 plays the PCM sound, frame 2 the MS-ADPCM one
    engine.advance(2000);
    ASSERT_EQ(audio.played.size(), 2u);
    const PcmClip &pcm = *audio.played.begin()->second.clip;
    EXPECT_EQ(pcm.sampleRate, 8000);
    EXPECT_EQ(pcm.samples.size(), 400u);
    EXPECT_EQ(std::next(audio.played.begin())->second.clip->sampleRate, 11025);

    try {
        engine.load("Genie2", "broken");
        ADD_FAILURE() << "a broken character loaded";
    } catch (const AgentError &e) {
        EXPECT_NE(std::string(e.what()).find("broken.acs cannot be used"), std::string::npos)
            << e.what();
    }
}
