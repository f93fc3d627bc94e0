/*
 * Checks CharacterLoader and slot selection through EngineTest, whose simulated platform records
 * agent operations in sim.log, keeps simulated time in sim.clock and serves character files from a
 * test directory. live() is the simulated character loaded under CharacterHub::kCharacterId, or
 * null once released. Tests call the loader or engine().slots, then inspect the live character,
 * the logged operation arguments, the hub's options and how far the simulated clock moved.
 */
#include "common/textroutines.h"
#include "enginefixture.h"
#include "slots/slotfile.h"

using namespace storvane;
using namespace storvane::testing;
using ::testing::ElementsAre;

namespace {

class LoaderTest : public EngineTest
{
protected:
    CharacterLoader &loader() { return engine().loader; }
    std::shared_ptr<SimCharacter> live() { return sim.agent.loaded(CharacterHub::kCharacterId); }
};

// The rows fit 128 × size / 10 rounded, with 0 and negative sizes taken as 10: 15 gives 192, and 1
// gives 12.8, so 13.
TEST_F(LoaderTest, ScalesFromTheLoadedSize)
{
    struct Row
    {
        int size;
        int pixels;
    };
    for (const Row row :
        { Row { 0, 128 }, Row { 20, 256 }, Row { 15, 192 }, Row { 1, 13 }, Row { -3, 128 } }) {
        // Released first, because a load while a character is loaded keeps the old one.
        loader().ReleaseCharacter();
        ASSERT_TRUE(loader().LoadCharacter(row.size, "merlin.vpc", 1, 1, 0));
        EXPECT_EQ(live()->height(), row.pixels) << row.size;
        EXPECT_EQ(live()->width(), row.pixels) << row.size;
    }
}

TEST_F(LoaderTest, AppliesTheSlotsPresentationSettings)
{
    hub().Options.AgentPosition = 1;
    ASSERT_TRUE(loader().LoadCharacter(10, "merlin.vpc", 0, 0, 1));
    EXPECT_EQ(live()->balloonStyle(), 0x0220000Eu);
    EXPECT_FALSE(live()->soundEffectsOn());
    EXPECT_TRUE(live()->idleOn());
    EXPECT_FALSE(live()->autoPopupMenu());
    EXPECT_EQ(live()->ttsModeID(), "{6F1D1A40-3A41-5C2B-9E10-000000000002}");
    // AgentPosition 1 is the top-right corner, x 896, as in PositionsCornersAndCentre.
    EXPECT_THAT(sim.log.argsOf("moveto"), ElementsAre("\"x\":896,\"y\":0,\"speed\":0"));
    EXPECT_THAT(sim.log.argsOf("load"),
        ElementsAre("\"id\":\"Genie1\",\"path\":\"" + m_dir.path() + "characters/merlin.vpc\""));
}

TEST_F(LoaderTest, AnAlreadyLoadedCharacterStaysAndTakesItsScaledSizeAsLoaded)
{
    ASSERT_TRUE(loader().LoadCharacter(20, "merlin.vpc", 1, 1, 0));
    ASSERT_TRUE(loader().LoadCharacter(10, "genie.vpc", 1, 1, 0));
    EXPECT_EQ(sim.log.argsOf("load").size(), 1u);
    // 256 is the first load's size 20 scaled, not the 128 that size 10 would give.
    EXPECT_EQ(hub().LoadedHeight, 256);
    EXPECT_EQ(live()->name(), "merlin");
}

TEST_F(LoaderTest, AMissingFileLoadsTheDefaultCharacterAndAFailedLoadAnswersFalse)
{
    // A blank name counts as missing, so the default character is loaded.
    ASSERT_TRUE(loader().LoadCharacter(10, " ", 1, 1, 0));
    EXPECT_EQ(live()->name(), "genie"); // first in name order
    loader().ReleaseCharacter();
    // failOperation makes the simulated load fail, which LoadCharacter reports as false.
    sim.agent.failOperation("load");
    EXPECT_FALSE(loader().LoadCharacter(10, "merlin.vpc", 1, 1, 0));
}

/**
 * A character file that cannot be loaded is never loaded, whether a slot
 * names it or it comes first in name order: the first that loads stands in.
 */
TEST_F(LoaderTest, AFileThatCannotBeLoadedIsPassedOverForTheFirstThatLoads)
{
    Paths paths = hub().paths();
    // A non-empty answer marks a file as unloadable; this engine is built on its own SimPlatform
    // so that its paths carry the check.
    paths.checkCharacter = [](const std::string &path) {
        return FileNameOf(path) == "genie.vpc" ? std::string("damaged") : std::string();
    };
    SimPlatform devices;
    StoryEngine checked(devices.platform(), paths);
    for (const char *file : { " ", "genie.vpc" }) {
        ASSERT_TRUE(checked.loader.LoadCharacter(10, file, 1, 1, 0)) << file;
        EXPECT_EQ(devices.agent.loaded(CharacterHub::kCharacterId)->name(), "merlin") << file;
        checked.loader.ReleaseCharacter();
    }
    checked.hub.ProgramOptions.CharacterFile = "genie.vpc";
    // The display name follows the character that stands in, not the file asked for.
    EXPECT_EQ(checked.loader.CharacterDisplayName(), "Merlin");
}

TEST_F(LoaderTest, VoiceFallsBackToTheFirstVoiceThenToAFixedIdentifier)
{
    struct Row
    {
        int index;
        std::set<std::string> known;
        const char *chosen;
    };
    const std::set<std::string> installed = { "{6F1D1A40-3A41-5C2B-9E10-000000000001}",
        "{6F1D1A40-3A41-5C2B-9E10-000000000002}", "{6F1D1A40-3A41-5C2B-9E10-000000000003}" };
    // Indexes count from 0 in the set's sorted order: 2 picks the third identifier, 7 is past the
    // end and falls back to the first, and when only the fixed identifier is known it is used.
    const Row rows[] = {
        { 2, installed, "{6F1D1A40-3A41-5C2B-9E10-000000000003}" },
        { 7, installed, "{6F1D1A40-3A41-5C2B-9E10-000000000001}" },
        { 1, { "{6F1D1A40-3A41-5C2B-9E10-000000000001}" },
            "{6F1D1A40-3A41-5C2B-9E10-000000000001}" },
        { 1, { CharacterLoader::kFallbackModeId }, CharacterLoader::kFallbackModeId },
    };
    loader().LoadCharacter(10, " ", 1, 1, 0);
    for (const Row &row : rows) {
        sim.agent.setKnownVoices(row.known);
        loader().SelectVoice(row.index);
        EXPECT_EQ(live()->ttsModeID(), row.chosen) << row.index;
    }
}

TEST_F(LoaderTest, PositionsCornersAndCentre)
{
    struct Row
    {
        int position;
        const char *move;
    };
    // Positions 0 to 3 are the corners of an 896 by 640 range; 4 and -1 both give its centre, 448
    // by 320, although AgentPosition 4 in the options means a random corner.
    const Row rows[] = { { 0, "\"x\":0,\"y\":0" }, { 1, "\"x\":896,\"y\":0" },
        { 2, "\"x\":0,\"y\":640" }, { 3, "\"x\":896,\"y\":640" }, { 4, "\"x\":448,\"y\":320" },
        { -1, "\"x\":448,\"y\":320" } };
    loader().LoadCharacter(10, " ", 1, 1, 0);
    for (const Row &row : rows) {
        sim.log.clear();
        loader().AgentrePosition(row.position, 0);
        EXPECT_THAT(sim.log.argsOf("moveto"), ElementsAre(std::string(row.move) + ",\"speed\":0"));
    }
    // "Random" picks one of the corners, never the centre.
    hub().Options.AgentPosition = 4;
    sim.log.clear();
    for (int i = 0; i < 40; ++i)
        loader().PlaceAtDefaultPosition(0);
    // No move may name 448, the centre's x.
    for (const std::string &move : sim.log.argsOf("moveto"))
        EXPECT_EQ(move.find("448"), std::string::npos);
}

TEST_F(LoaderTest, SizeZeroChangesNothingAndShowsNothing)
{
    loader().LoadCharacter(10, " ", 1, 1, 0);
    sim.log.clear();
    // Size 0 makes no agent call at all; a real size resizes and shows the character, with show
    // logged first.
    loader().SetCharacterSize(0);
    EXPECT_TRUE(sim.log.calls().empty());
    loader().SetCharacterSize(20);
    EXPECT_EQ(live()->width(), 256);
    EXPECT_EQ(sim.log.calls().front().op, "show");
}

TEST_F(LoaderTest, ReleaseWaitsAtMostTwoSecondsForTheHide)
{
    // Animations of 100000 simulated ms keep the queued Wave playing, so the hide never finishes
    // and release stops waiting after exactly 2000 ms.
    sim.agent.traits().animationMs = 100000;
    loader().LoadCharacter(10, " ", 1, 1, 0);
    live()->play("Wave"); // a long request ahead of the hide
    const int64_t start = sim.clock.tickMs();
    loader().ReleaseCharacter();
    EXPECT_EQ(sim.clock.tickMs() - start, 2000);
    EXPECT_EQ(live(), nullptr);
    const int64_t again = sim.clock.tickMs();
    loader().ReleaseCharacter(); // nothing loaded: at once
    EXPECT_EQ(sim.clock.tickMs(), again);
}

TEST_F(LoaderTest, DisplayNameIsTheFileNameCapitalised)
{
    struct Row
    {
        const char *file;
        const char *name;
    };
    m_dir.write("elsewhere/MERLIN.ACS", "x");
    m_dir.write("elsewhere/robby.the.robot.acs", "x");
    m_dir.write("elsewhere/abcdefghijklmnopqrstuvwxyzabcd.acs", "x");
    // The rows expect the last extension dropped, the first letter raised and the rest lowered,
    // and the name cut to 21 characters; a file that does not exist gives the default character's
    // name.
    const Row rows[] = {
        { "MERLIN.ACS", "Merlin" }, { "robby.the.robot.acs", "Robby.the.robot" },
        { "abcdefghijklmnopqrstuvwxyzabcd.acs", "Abcdefghijklmnopqrstu" },
        { "missing.acs", "Genie" }, // the default character's
    };
    for (const Row &row : rows) {
        hub().ProgramOptions.CharacterFile = m_dir.path() + "elsewhere/" + row.file;
        EXPECT_EQ(loader().CharacterDisplayName(), row.name) << row.file;
    }
}

TEST_F(LoaderTest, TheBackgroundMusicBarSetsTheMusicLevel)
{
    // Moving the bar writes its position into ProgramOptions.
    hub().Options.BackMusicVol.setPosition(30000);
    EXPECT_EQ(hub().ProgramOptions.BackgroundMusicVolume, 30000);
    hub().Options.BackMusicVol.setPosition(90000); // held to the bar's range
    EXPECT_EQ(hub().ProgramOptions.BackgroundMusicVolume, 50000);
}

using SlotSelectTest = LoaderTest;

TEST_F(SlotSelectTest, SelectingASlotLoadsItsCharacterAndShowsItsSettings)
{
    TCharacterOptions record;
    record.CharacterFile = "merlin.vpc";
    record.Pitch = 150;
    record.Size = 20;
    record.HideSeconds = 0;
    record.VoiceIndex = 2;
    WriteSlotOptions(hub().paths(), 3, record);
    hub().CurrentSlot = 1;
    // SelectSlot reads the slot's record into the window options (pitch bar, voice, hide box, and
    // the file name without extension as AgentSel) and loads its character at the recorded size.
    ASSERT_TRUE(engine().slots.SelectSlot(3));
    EXPECT_EQ(hub().CurrentSlot, 3);
    EXPECT_EQ(hub().Options.PitchBar.position(), 150);
    EXPECT_EQ(hub().Options.VoiceSel, 2);
    EXPECT_FALSE(hub().Options.AgentHideCk);
    EXPECT_EQ(hub().Options.AgentSel, "merlin");
    EXPECT_EQ(hub().ProgramOptions.CharacterFile, "merlin.vpc");
    EXPECT_EQ(live()->width(), 256); // the size bar's change resized it

    // The same file and voice: no reload. A different voice: reload.
    sim.log.clear();
    WriteSlotOptions(hub().paths(), 4, record);
    ASSERT_TRUE(engine().slots.SelectSlot(4));
    EXPECT_TRUE(sim.log.argsOf("load").empty());
    record.VoiceIndex = 0;
    WriteSlotOptions(hub().paths(), 5, record);
    ASSERT_TRUE(engine().slots.SelectSlot(5));
    EXPECT_EQ(sim.log.argsOf("load").size(), 1u);

    sim.log.clear();
    ASSERT_TRUE(engine().slots.SelectSlot(5)); // the current slot: nothing at all
    EXPECT_TRUE(sim.log.calls().empty());
}

TEST_F(SlotSelectTest, ABusyCharacterAfterThirtySecondsLeavesTheSlotAsItWas)
{
    // Speech at 1000000 ms per character keeps the character busy; SelectSlot gives up after 30000
    // simulated ms and answers false, leaving CurrentSlot at 1.
    sim.agent.traits().speakMsPerCharacter = 1000000;
    loadCharacter();
    engine().speech.SpeakLine("Forever.");
    const int64_t start = sim.clock.tickMs();
    EXPECT_FALSE(engine().slots.SelectSlot(2));
    EXPECT_EQ(sim.clock.tickMs() - start, 30000);
    EXPECT_EQ(hub().CurrentSlot, 1);
}

TEST_F(SlotSelectTest, StoringTheCurrentSlotWritesTheWindowsSettings)
{
    hub().Options.PitchBar.setPosition(222);
    hub().Options.AgentHideCk = true;
    hub().Options.HideSecs = 42;
    hub().ProgramOptions.CharacterFile = "genie.vpc";
    // StoreSlotOptions reads the window options, so the values set on the bar and boxes above are
    // what GetSlotOptions returns.
    engine().slots.StoreSlotOptions(2);
    const TCharacterOptions stored = GetSlotOptions(hub().paths(), 2);
    EXPECT_EQ(stored.Pitch, 222);
    EXPECT_EQ(stored.HideSeconds, 42);
    EXPECT_EQ(stored.CharacterFile, "genie.vpc");

    std::vector<std::string> names(7);
    // The callback receives a slot number and that slot's character name without extension; names
    // has room for slots 0 to 6.
    engine().slots.RefreshCharacterNames(
        [&](int slot, const std::string &name) { names[size_t(slot)] = name; });
    EXPECT_EQ(names[2], "genie");
    EXPECT_EQ(names[0], "genie"); // the default record's character
}

} // namespace
