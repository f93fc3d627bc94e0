#include "acs/acswriter.h"
#include "qtapp.h"
#include "stage/agentfakes.h"

#include "stage/agentcharacter.h"
#include "stage/agentengine.h"
#include "stage/classiccharacterloader.h"

#include <QTemporaryDir>

#include <set>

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

/** Voices that say which language and gender they have, as the real engines' do. */
class GenderedSynth : public FakeSynth
{
public:
    std::vector<VoiceInfo> voices() override
    {
        return { { "10000000-0000-5000-8000-000000000001", "French", "fr-fr", VoiceGender::Female },
            { "10000000-0000-5000-8000-000000000002", "American", "en-us", VoiceGender::Male },
            { "10000000-0000-5000-8000-000000000003", "American woman", "en-us",
                VoiceGender::Female } };
    }
};

// Two classic characters whose files describe different voices speak with different ones,
// each the nearest the machine has; a voice chosen for the character still wins.
TEST(ClassicCharacterEngine, FilesOfDifferentGendersSpeakWithTheNearestVoices)
{
    EnsureApplication();
    QTemporaryDir dir;
    AcsCharacterPlan plan = FullCharacterPlan();
    plan.voiceGender = 1;
    WriteBytes(dir.filePath("she.acs").toStdString(), WriteAcs(plan));
    plan.voiceGender = 2;
    WriteBytes(dir.filePath("he.acs").toStdString(), WriteAcs(plan));
    GenderedSynth synth;
    FakeAudio audio;
    FakeSoundFiles files;
    AgentEngineOptions options;
    options.manualClock = true;
    options.charactersDir = dir.path().toStdString();
    CharacterLoaders loaders;
    AddClassicCharacterLoader(loaders);
    AgentEngine engine(AgentDevices { &synth, &audio, &files }, options, loaders);
    audio.now = [&] { return engine.now(); };
    engine.load("She", "she");
    engine.load("He", "he");
    engine.loaded("She")->speak("Hello", "");
    engine.loaded("He")->speak("Hello", "");
    engine.loaded("He")->setTTSModeID("{10000000-0000-5000-8000-000000000001}");
    engine.loaded("He")->speak("Bonjour", "");
    engine.advance(5000);
    // Each character renders on its own, in whatever order the speech worker takes them.
    const std::set<std::string> rendered(synth.rendered.begin(), synth.rendered.end());
    EXPECT_EQ(rendered,
        (std::set<std::string> { "Hello|10000000-0000-5000-8000-000000000003|130|170",
            "Hello|10000000-0000-5000-8000-000000000002|130|170",
            "Bonjour|10000000-0000-5000-8000-000000000001|130|170" }));
}
