/*
 * Tests how the engine's changer switches characters from a line of "&&"-separated fields, runs
 * web lines and plays random gestures, all against the fixture's simulated control, clock, log and
 * random source. Each test starts with genie loaded, recorded as the program's character file, and
 * two voices known to the control. Outcomes are read from the logged control calls ("load",
 * "voice", "play", "shell", "hide"), the option bars and the hub's program options.
 */
#include "enginefixture.h"

using namespace storvane;
using namespace storvane::testing;
using ::testing::ElementsAre;

namespace {

class CharacterChangeTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // Each test starts with genie live, and the two voices below are the only ones the
        // simulated control offers.
        loadCharacter();
        hub().ProgramOptions.CharacterFile = m_dir.path() + "characters/genie.vpc";
        sim.agent.setKnownVoices({ "{V1}", "{6F1D1A40-3A41-5C2B-9E10-000000000001}" });
    }
    OptionsModel &options() { return hub().Options; }
};

TEST_F(CharacterChangeTest, SwitchesCharacterAndAppliesOnlyTheGivenNumbers)
{
    // After the name come voice, pitch, speed and size. Only pitch is given, so the empty fields
    // leave voice, speed 155 and size 10 where they were.
    engine().changer.ChangeCharacter("merlin&&&&120&&&&");
    EXPECT_THAT(sim.log.argsOf("load"),
        ElementsAre("\"id\":\"Genie1\",\"path\":\"" + m_dir.path() + "characters/merlin.vpc\""));
    EXPECT_EQ(options().PitchBar.position(), 120);
    EXPECT_EQ(options().SpeedBar.position(), 155);
    EXPECT_EQ(options().AgentSizeBar.position(), 10);
    EXPECT_EQ(hub().ProgramOptions.CharacterFile, m_dir.path() + "characters/merlin.vpc");
}

TEST_F(CharacterChangeTest, AnEmptyVoiceKeepsTheVoiceInUseForTheNewCharacter)
{
    // The bare name V1 is matched to the known voice {V1}. The second line gives merlin no voice,
    // so {V1} carries over.
    engine().changer.ChangeCharacter("genie&&V1");
    engine().changer.ChangeCharacter("merlin&&&&90");
    EXPECT_EQ(sim.agent.loaded(CharacterHub::kCharacterId)->ttsModeID(), "{V1}");
}

TEST_F(CharacterChangeTest, TheLastArgumentRepeatsForMissingOnes)
{
    // Only pitch is given, so 120 is repeated for speed and size. Size 120 is then held to the
    // bar's top of 20, and the program option follows the bar.
    engine().changer.ChangeCharacter("merlin&&&&120");
    EXPECT_EQ(options().PitchBar.position(), 120);
    EXPECT_EQ(options().SpeedBar.position(), 120);
    EXPECT_EQ(options().AgentSizeBar.position(), 20); // held to the bar's range
    EXPECT_EQ(hub().ProgramOptions.Size, 20);
}

TEST_F(CharacterChangeTest, ANameAloneTriesItAsAVoiceAndFallsBackToTheFirst)
{
    engine().changer.ChangeCharacter("merlin");
    EXPECT_THAT(sim.log.argsOf("voice"),
        ::testing::Contains("\"mode\":\"{6F1D1A40-3A41-5C2B-9E10-000000000001}\""));
    EXPECT_EQ(options().PitchBar.position(), 100);
}

TEST_F(CharacterChangeTest, AMissingOrOutsideCharacterChangesNothing)
{
    // A name with no file in the characters folder, a relative path leading out of it and an
    // absolute path are each refused before any load, voice or pitch change.
    for (const char *line :
        { "nobody&&V1&&300", "../characters/merlin&&V1&&300", "/etc/passwd&&V1&&300" }) {
        engine().changer.ChangeCharacter(line);
        EXPECT_TRUE(sim.log.argsOf("load").empty()) << line;
        EXPECT_TRUE(sim.log.argsOf("voice").empty()) << line;
        EXPECT_EQ(options().PitchBar.position(), 100) << line;
    }
}

TEST_F(CharacterChangeTest, TheLiveCharacterIsNotReloaded)
{
    // Genie is already live, so the voice and pitch are applied without a reload.
    engine().changer.ChangeCharacter("genie&&V1&&50");
    EXPECT_TRUE(sim.log.argsOf("load").empty());
    EXPECT_THAT(sim.log.argsOf("voice"), ElementsAre("\"mode\":\"{V1}\""));
    EXPECT_EQ(options().PitchBar.position(), 50);
}

TEST_F(CharacterChangeTest, ASentenceStillSpokenAfter90SecondsKeepsTheOldCharacter)
{
    // The speech now lasts far longer than 90 seconds. The character is loaded again after the
    // timing is set.
    sim.agent.traits().speakMsPerCharacter = 1000000;
    engine().loader.ReleaseCharacter();
    loadCharacter();
    engine().speech.SpeakLine("Forever.");
    // The change waits for the sentence, gives up, and keeps the old character, yet pitch 50 is
    // still applied.
    engine().changer.ChangeCharacter("merlin&&V1&&50");
    EXPECT_TRUE(sim.log.argsOf("load").empty());
    EXPECT_EQ(options().PitchBar.position(), 50);
}

TEST_F(CharacterChangeTest, WebLinesOpenOnlyWebAddressesAndAlwaysSpeak)
{
    struct Row
    {
        const char *command;
        const char *opened; // "" when nothing is opened
        int64_t waited;
    };
    const Row rows[] = {
        { "wwwhttp://Example.org/Page", "\"url\":\"http://example.org/page\"", 0 },
        { "wwwhttps://a.b", "\"url\":\"https://a.b\"", 0 }, { "wwwfile:///etc/passwd", "", 0 },
        { "www; rm -rf ~", "", 0 },
        { "Just talk", "", 9 * 60 }, // spoken, then waited for: 9 characters at 60 ms
    };
    for (const Row &row : rows) {
        sim.log.clear();
        sim.agent.clearSpeeches();
        const int64_t start = sim.clock.tickMs();
        // The first text is spoken for every row. Only http and https addresses are opened,
        // lowered in case as the first row shows.
        engine().changer.RunWebLine("Look here", row.command);
        const auto opened = sim.log.argsOf("shell");
        if (*row.opened)
            EXPECT_THAT(opened, ElementsAre(row.opened)) << row.command;
        else
            EXPECT_TRUE(opened.empty()) << row.command;
        EXPECT_THAT(spoken(), ElementsAre("Look here")) << row.command;
        EXPECT_GE(sim.clock.tickMs() - start, row.waited) << row.command;
        // Drains what is still scheduled so the next row starts with the clock idle.
        sim.clock.runUntilIdle();
    }
}

TEST_F(CharacterChangeTest, RandomGestureTriesTwentyDrawsThenRestPose)
{
    // The character is loaded again so that only these two animations are in use.
    sim.agent.traits().animations = { "RestPose", "Blink" };
    engine().loader.ReleaseCharacter();
    loadCharacter();
    sim.random.queue(std::vector<int>(20, 0)); // always "Explain", which this character lacks
    // All twenty draws fail, so the rest pose is played instead.
    engine().changer.PlayRandomGesture();
    EXPECT_THAT(sim.log.argsOf("play"), ElementsAre("\"name\":\"restpose\""));

    sim.log.clear();
    sim.random.queue({ 0, 8 }); // "Explain" fails, "Blink" plays
    engine().changer.PlayRandomGesture();
    EXPECT_THAT(sim.log.argsOf("play"), ElementsAre("\"name\":\"blink\""));
}

} // namespace

// A refused character file is reported with its path and fault while reading goes on. First the
// control throws on load; then the program's own check finds the fault before the live character
// is touched.
TEST_F(
    CharacterChangeTest, ACharacterFileThatCannotBeUsed_IsNamedWithItsFault_TheOldCharacterReadsOn)
{
    const std::string genie = m_dir.path() + "characters/genie.vpc";
    const std::string merlin = m_dir.path() + "characters/merlin.vpc";
    engine().changer.ChangeCharacter("genie&&V1");
    sim.log.clear();

    // The control refuses the file when loading it.
    sim.agent.setLoadHook([&](const std::string &path, SimCharacterTraits &) {
        if (path == merlin)
            throw AgentError("the file is damaged at byte 12");
    });
    // The change comes from a story's $$CC line, so the spoken line after it shows the reading
    // carried on.
    readStory("$$CCmerlin&&&&120\r\nStill here.\r\n");
    sim.clock.runUntilIdle();
    ASSERT_FALSE(sim.prompts.messages().empty());
    EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr(merlin));
    EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr("damaged at byte 12"));
    // The refused load is not logged; the character before is loaded again.
    EXPECT_THAT(
        sim.log.argsOf("load"), ElementsAre("\"id\":\"Genie1\",\"path\":\"" + genie + "\""));
    EXPECT_EQ(hub().ProgramOptions.CharacterFile, genie);
    EXPECT_EQ(sim.agent.loaded(CharacterHub::kCharacterId)->ttsModeID(), "{V1}");
    EXPECT_THAT(spoken(), ::testing::Contains(::testing::HasSubstr("Still here.")));

    // The program's check finds the fault first: the character is not even released.
    sim.agent.setLoadHook(nullptr);
    sim.log.clear();
    // A copy of the hub's paths with a check hook, used by a second engine so the fixture's engine
    // stays as it was. The hook reports a fault only for merlin.
    Paths paths = hub().paths();
    std::vector<std::string> checked;
    paths.checkCharacter = [&](const std::string &path) {
        checked.push_back(path);
        return path == merlin ? std::string("no frames") : std::string();
    };
    StoryEngine checking(sim.platform(), paths);
    checking.loader.LoadCharacter(10, genie, 1, 1, 1);
    sim.clock.runUntilIdle();
    sim.log.clear();
    checking.hub.ProgramOptions.CharacterFile = genie;
    checking.changer.ChangeCharacter("merlin&&&&120");
    EXPECT_THAT(checked, ::testing::Contains(merlin));
    EXPECT_TRUE(sim.log.argsOf("load").empty());
    // No hide call shows the live character was never released before the check refused merlin.
    EXPECT_TRUE(sim.log.argsOf("hide").empty());
    EXPECT_EQ(checking.hub.ProgramOptions.CharacterFile, genie);
}
