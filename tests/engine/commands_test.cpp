/*
 * Tests the command words a story runs through ExecuteCommand: animations, showing and hiding,
 * moves, fly, wait, sound effects, music through the media player, MIDI volume and a disconnected
 * control. Each test loads the fixture's character and reads the outcome from the simulated log's
 * calls, the spoken requests or the simulated clock. The boolean result tells whether a word was
 * carried out, and a refused word leaves the hub's last request untouched.
 */
#include "enginefixture.h"
#include "soundfixtures.h"

using namespace storvane;
using namespace storvane::testing;
using ::testing::ElementsAre;

namespace {

using CommandTest = EngineTest;

TEST_F(CommandTest, PlaysAnyOtherWordAsAnAnimationInLowerCase)
{
    loadCharacter();
    // LastRequest is what later waits block on, so comparing it before and after shows whether a
    // command replaced it.
    const RequestPtr before = hub().LastRequest;
    EXPECT_TRUE(engine().commands.ExecuteCommand("WAVE"));
    const RequestPtr wave = hub().LastRequest;
    EXPECT_NE(wave, before) << "waits are for the animation";
    EXPECT_FALSE(engine().commands.ExecuteCommand("NoSuchAnimation"));
    EXPECT_EQ(hub().LastRequest, wave) << "a refused animation leaves the wait where it was";
    EXPECT_TRUE(engine().commands.ExecuteCommand("Hide"));
    // "Hide" plays the hide animation and then hides the character fast.
    EXPECT_THAT(calls({ "play", "hide" }),
        ElementsAre("play \"name\":\"wave\"", "play \"name\":\"hide\"", "hide \"fast\":true"));
}

TEST_F(CommandTest, ShowsAHiddenCharacterFirst)
{
    loadCharacter();
    // The freshly loaded character is hidden, so hidefast first shows it fast.
    engine().commands.ExecuteCommand("hidefast");
    EXPECT_THAT(calls({ "show", "hide" }), ElementsAre("show \"fast\":true", "hide \"fast\":true"));
}

TEST_F(CommandTest, MovesToCornersTheCentreAndByOffsets)
{
    struct Row
    {
        const char *word;
        const char *move;
    };
    // Screen 1024 x 768, character 128 x 128 standing at 896, 640 after the moves before.
    const Row rows[] = {
        { "movetotopleft", "\"x\":0,\"y\":0,\"speed\":1500" },
        { "appearbottomright", "\"x\":896,\"y\":640,\"speed\":0" },
        { "movetotopright", "\"x\":896,\"y\":0,\"speed\":1500" },
        { "appearbottomleft", "\"x\":0,\"y\":640,\"speed\":0" },
        { "appearcenter", "\"x\":448,\"y\":320,\"speed\":0" },
        { "appearfoo", "\"x\":448,\"y\":320,\"speed\":1000" },
        { "movetodelta5&&x", "\"x\":453,\"y\":330,\"speed\":1000" },
        { "MoveToDelta10&&-20", "\"x\":463,\"y\":310,\"speed\":1000" },
        { "appeardelta-3", "\"x\":460,\"y\":307,\"speed\":1000" },
    };
    // Worked numbers: the centre is (1024 - 128) / 2 = 448 by (768 - 128) / 2 = 320. Move words go
    // at speed 1500 and appear words at 0. An unknown place keeps the position but moves at 1000.
    // A single offset applies to both axes: -3 takes 463, 310 to 460, 307.
    loadCharacter();
    for (const Row &row : rows) {
        sim.log.clear();
        engine().commands.ExecuteCommand(row.word);
        sim.clock.runUntilIdle();
        EXPECT_THAT(sim.log.argsOf("moveto"), ElementsAre(row.move)) << row.word;
    }
}

TEST_F(CommandTest, RelativeMovesWaitUpToFiveSecondsForTheLastSentence)
{
    // At 100000 ms per character the sentence outlasts the 5000 ms cap by far, so the cap alone
    // sets the wait.
    sim.agent.traits().speakMsPerCharacter = 100000;
    loadCharacter();
    engine().speech.SpeakLine("A long sentence.");
    const int64_t start = sim.clock.tickMs();
    engine().commands.ExecuteCommand("movetodelta1&&1");
    EXPECT_EQ(sim.clock.tickMs() - start, 5000);
}

TEST_F(CommandTest, FlyMovesToARandomPlaceOnTheScreen)
{
    loadCharacter();
    // The two queued draws become the target x and y.
    sim.random.queue({ 973, 697 });
    engine().commands.ExecuteCommand("fly");
    EXPECT_THAT(sim.log.argsOf("moveto"), ElementsAre("\"x\":973,\"y\":697,\"speed\":1000"));
}

TEST_F(CommandTest, WaitWaitsForTheLastSentenceAtMost90Seconds)
{
    sim.agent.traits().speakMsPerCharacter = 1000000;
    loadCharacter();
    engine().speech.SpeakLine("Forever.");
    const int64_t start = sim.clock.tickMs();
    engine().commands.ExecuteCommand("wait");
    // The sentence would run for millions of ms, so 90000 is the cap.
    EXPECT_EQ(sim.clock.tickMs() - start, 90000);
}

TEST_F(CommandTest, SoundEffectsAreFoundBesideTheStoryThenBesideTheProgram)
{
    m_dir.write("story/Bell.wav", "RIFF");
    m_dir.write("app/bell.wav", "RIFF");
    m_dir.write("app/horn.wav", "RIFF");
    loadCharacter();
    hub().StoryFolder = m_dir.path() + "story/";
    // The word's case differs from Bell.wav yet the story's copy is found. Horn exists only beside
    // the program, and the missing file gives nothing.
    engine().commands.ExecuteCommand("SFXbell.wav");
    engine().commands.ExecuteCommand("sfxhorn.wav");
    engine().commands.ExecuteCommand("sfxmissing.wav");
    EXPECT_THAT(spoken(),
        ElementsAre(
            "url:" + m_dir.path() + "story/Bell.wav", "url:" + m_dir.path() + "app/horn.wav"));
    ASSERT_FALSE(sim.agent.speeches().empty());
    // A sound goes out as a speech whose text is a single blank; spoken() reports its url.
    EXPECT_EQ(sim.agent.speeches()[0].text, " ");
}

TEST_F(CommandTest, MusicStartsThroughTheMediaPlayerWithItsVolume)
{
    m_dir.write("story/song.mid", kTinySong);
    loadCharacter();
    hub().StoryFolder = m_dir.path() + "story/";
    // Starting music stops any music before, then opens and plays the file.
    engine().commands.ExecuteCommand("sfxsong.mid=volume=50");
    EXPECT_THAT(sim.log.argsOf("media"),
        ElementsAre("\"action\":\"stop\"",
            "\"action\":\"open\",\"file\":\"" + m_dir.path() + "story/song.mid\"",
            "\"action\":\"play\""));
    EXPECT_THAT(sim.log.argsOf("midivolume"), ElementsAre("\"device\":0,\"level\":32512"));
}

TEST_F(CommandTest, FilesThatCannotBePlayedAndNamesLeadingOutAreNeverOpened)
{
    // Unplayable sounds sit in the story folder, along with a playable bell and song and two files
    // outside it.
    MakeUnplayableSounds(m_dir.path() + "story");
    m_dir.write("story/bell.wav", "RIFF");
    m_dir.write("story/sub/song.mid", kTinySong);
    m_dir.write("secret.wav", "RIFF"); // beside the story's folder, outside it
    m_dir.write("secret.mid", kTinySong);
    loadCharacter();
    hub().StoryFolder = m_dir.path() + "story/";
    // A named pipe opened for reading would hold the reading up for good.
    for (const char *word :
        { "sfxpipe.wav", "sfxdevice.wav", "sfxhuge.wav", "sfx../secret.wav", "sfxsub/../bell.wav" })
        engine().commands.ExecuteCommand(word);
    // Only the path that resolves back inside the story folder is played, and it is passed on as
    // written.
    EXPECT_THAT(spoken(), ElementsAre("url:" + m_dir.path() + "story/sub/../bell.wav"));

    // Music that cannot be played stops the music before, as a failed opening would.
    const std::string opened = "\"action\":\"open\",\"file\":\"" + m_dir.path();
    // Each failed music word still logs the stop, and none reaches the volume.
    for (const char *word : { "sfxpipe.wav=volume=50", "sfxgarbage.mid", "sfxcut.mid",
             "sfx../secret.mid", "sfxsub/../sub/song.mid" }) {
        sim.log.clear();
        engine().commands.ExecuteCommand(word);
        const auto media = sim.log.argsOf("media");
        if (std::string(word) == "sfxsub/../sub/song.mid")
            EXPECT_THAT(media,
                ElementsAre("\"action\":\"stop\"", opened + "story/sub/../sub/song.mid\"",
                    "\"action\":\"play\""));
        else
            EXPECT_THAT(media, ElementsAre("\"action\":\"stop\"")) << word;
        EXPECT_TRUE(sim.log.argsOf("midivolume").empty()) << word;
    }
}

TEST_F(CommandTest, MidiVolumeFallsBackToLowerDeviceNumbersAndStaysInRange)
{
    struct Row
    {
        int mediaDevice;
        const char *word;
        const char *volume; // "" when none is set
    };
    const Row rows[] = {
        { 1, "sfx=volume=50", "\"device\":0,\"level\":32512" }, // device 1 missing, 0 works
        { 2, "sfx=volume=100", "\"device\":0,\"level\":65280" }, // two steps down
        { 3, "sfx=volume=100", "" }, // three steps: given up
        { 0, "sfx=volume=999", "\"device\":0,\"level\":65535" }, // held to the level's range
        { 0, "sfx=volume=x", "" },
    };
    loadCharacter();
    for (const Row &row : rows) {
        sim.log.clear();
        // The media player's device number is where the volume is tried first; lower numbers
        // follow, at most two steps down.
        sim.media.setDeviceId(row.mediaDevice);
        // A level of 999 is held to 65535, and a non-number sets no volume at all.
        engine().commands.ExecuteCommand(row.word);
        const auto volumes = sim.log.argsOf("midivolume");
        if (*row.volume)
            EXPECT_THAT(volumes, ElementsAre(row.volume)) << row.word;
        else
            EXPECT_TRUE(volumes.empty()) << row.word;
    }
}

TEST_F(CommandTest, VolumeZeroStopsTheMusicAndTheFinishedPlayerIsClosed)
{
    m_dir.write("app/tune.mid", kTinySong);
    loadCharacter();
    engine().commands.ExecuteCommand("sfxtune.mid");
    sim.log.clear();
    // Volume 0 stops the music, and once the clock runs the finished player is closed.
    engine().commands.ExecuteCommand("sfx=volume=0");
    sim.clock.runUntilIdle();
    EXPECT_THAT(
        sim.log.argsOf("media"), ElementsAre("\"action\":\"stop\"", "\"action\":\"close\""));
}

TEST_F(CommandTest, DisconnectedControlDoesNothingAndAnswersTrue)
{
    loadCharacter();
    sim.agent.setConnected(false);
    // Even a word no character knows answers true, and no call at all reaches the control.
    EXPECT_TRUE(engine().commands.ExecuteCommand("nosuchanimation"));
    EXPECT_TRUE(sim.log.calls().empty());
}

} // namespace
