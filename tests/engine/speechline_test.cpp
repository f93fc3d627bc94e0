/*
 * Drives the engine's SpeakLine over the simulated agent and checks what it sends: the live pitch,
 * speed and volume settings in front of the text, the rewriting of markers, chat words and
 * addresses, the choice among "|" alternatives, and the cases where nothing is spoken. Each test
 * loads the default character through the fixture first, which clears the call log and the
 * recorded speeches, so the assertions see only what SpeakLine produced.
 */
#include "enginefixture.h"

using namespace storvane;
using namespace storvane::testing;
using ::testing::ElementsAre;

namespace {

using SpeakLineTest = EngineTest;

TEST_F(SpeakLineTest, PutsTheLiveSettingsInFrontAndShowsTheCharacterFirst)
{
    loadCharacter();
    hub().Options.PitchBar.setPosition(120);
    hub().Options.SpeedBar.setPosition(90);
    hub().Options.VolumeBar.setPosition(20000);
    engine().speech.SpeakLine("Hello.");
    ASSERT_EQ(sim.agent.speeches().size(), 1u);
    // The three bar positions come in the order pitch, speed, volume, each as its own backslash
    // tag, directly before the sentence.
    EXPECT_EQ(sim.agent.speeches()[0].text, "\\pit=120\\\\spd=90\\\\vol=20000\\Hello.");
    // The log was cleared after loading, so "show" being first means SpeakLine shows the character
    // before it speaks.
    EXPECT_EQ(sim.log.calls().front().op, "show");
    EXPECT_FALSE(hub().RequestDone);
}

TEST_F(SpeakLineTest, LeftoversOfTheSentenceCutterAreNeverSpoken)
{
    loadCharacter();
    // Empty lines and lines of only spaces and carriage returns make no call at all, not even the
    // show.
    for (const char *text : { "", "\r", " ", " \r" })
        engine().speech.SpeakLine(text);
    EXPECT_TRUE(sim.log.calls().empty());
}

TEST_F(SpeakLineTest, ReplacesMarkersAndAddresses)
{
    struct Row
    {
        const char *text;
        const char *spoken;
    };
    // Only the first "@" and the first "www" address of a line get the e-mail context tag; later
    // ones in the same line stay as they are.
    const Row rows[] = {
        { "Wait...", "Wait\\pau=500\\" },
        { "Tom & Jerry", "Tom and Jerry" },
        { "A\\ b", "A\\  b" },
        { "Vello says", "\\map=\"Vehlo\"=\"Vello\"\\ says" },
        { "Meet @ noon @ home", "Meet \\ctx=\"e-mail\"\\@ noon @ home" },
        { "see www.x.org and www.y.org", "see \\ctx=\"e-mail\"\\www.x.org and www.y.org" },
        { "go http://a.b", "go \\ctx=\"e-mail\"\\http://a.b" },
        // base pitch 100 + pitch bar 100 + 30; base speed 150 + 50
        { "^+Hello ^%there ^@now", "\\Pit=230\\Hello \\Pit=250\\there \\Spd=200\\now" },
    };
    loadCharacter();
    for (const Row &row : rows)
        engine().speech.SpeakLine(row.text);
    std::vector<std::string> expected;
    for (const Row &row : rows)
        expected.push_back(row.spoken);
    EXPECT_EQ(spoken(), expected);
}

TEST_F(SpeakLineTest, RaiseMarkersVanishWhenTheVoiceCannotBeRead)
{
    loadCharacter();
    sim.agent.loaded(CharacterHub::kCharacterId)->setVoiceReadable(false);
    engine().speech.SpeakLine("^+Hi");
    EXPECT_THAT(spoken(), ElementsAre("Hi"));
}

TEST_F(SpeakLineTest, ChatWordsAreReplacedAndTheirGesturesQueuedBeforeTheSentence)
{
    struct Row
    {
        const char *text;
        const char *spoken;
        const char *gesture; // "" when none
    };
    // A chat word at the start of the line comes back with a space before its replacement; "lol"
    // inside "lollipop" and the first "ic" of "music" are not matched.
    const Row rows[] = {
        { "lol that was fun.", " \\map=\"ha!\"=\"lol\"\\ that was fun.", "pleased" },
        { "lol", "\\map=\"ha!\"=\"lol\"\\", "pleased" },
        { "cu!", " cu!", "wave" }, // counted, though nothing is replaced
        { "see you, cu", "see you, C U", "wave" },
        { "music ic", "music ic", "" }, // the first "ic" is inside a word
        { "so ic.", "so IC.", "" },
        { "btw it works", " \\map=\"By The Way\"=\"btw\"\\ it works", "" },
        { "ok *g*", "ok *g* &&pleased ", "pleased" },
        { "lollipop", "lollipop", "" },
    };
    for (const Row &row : rows) {
        loadCharacter();
        engine().speech.SpeakLine(row.text);
        std::vector<std::string> expected;
        // Rows with a gesture expect the play call before the speak call; rows without one expect
        // only the speak.
        if (*row.gesture)
            expected.push_back("play \"name\":\"" + std::string(row.gesture) + "\"");
        expected.push_back("speak");
        std::vector<std::string> got;
        for (const SimCall &call : sim.log.calls()) {
            if (call.op == "play")
                got.push_back("play " + call.args);
            else if (call.op == "speak")
                got.push_back("speak");
        }
        EXPECT_EQ(got, expected) << row.text;
        EXPECT_THAT(spoken(), ElementsAre(row.spoken)) << row.text;
    }
}

TEST_F(SpeakLineTest, PicksOneAlternativeUniformly)
{
    loadCharacter();
    // The queued values 0, 1 and 2 pick the first, second and third alternative in turn.
    sim.random.queue({ 0, 1, 2 });
    for (int i = 0; i < 3; ++i)
        engine().speech.SpeakLine("Red|Green|Blue");
    EXPECT_THAT(spoken(), ElementsAre("Red", "Green", "Blue"));
}

TEST_F(SpeakLineTest, NothingIsSpokenWhenTheControlIsDisconnectedOrSpeakingFails)
{
    loadCharacter();
    sim.agent.setConnected(false);
    engine().speech.SpeakLine("Hello.");
    EXPECT_TRUE(sim.log.calls().empty());

    sim.agent.setConnected(true);
    // Here only the recorded speeches must be empty; unlike the disconnected case, other calls may
    // still be logged.
    sim.agent.failOperation("speak");
    engine().speech.SpeakLine("Hello.");
    EXPECT_TRUE(spoken().empty());
}

TEST_F(SpeakLineTest, ListeningIsSwitchedOffBeforeSpeaking)
{
    loadCharacter();
    // A speech recognition status of 1 makes SpeakLine send one listen call with "on" set to
    // false.
    sim.agent.loaded(CharacterHub::kCharacterId)->setSRStatus(1);
    engine().speech.SpeakLine("Hi");
    EXPECT_THAT(sim.log.argsOf("listen"), ElementsAre("\"on\":false"));
}

} // namespace
