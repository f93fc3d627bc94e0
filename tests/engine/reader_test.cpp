/*
 * Tests StoryReader: cutting a story into sentences as lines arrive, running "&&" commands, and
 * marker lines. It also covers the read limit, a double-click stop, a busy reader, end marks,
 * editor text read through a temporary file, damaged input, and the QueuedSentence reports that
 * place sentences and words in the editor's text. Spoken texts begin with a blank and keep a
 * line's "\r". Each test loads the fixture character and inspects the simulated log, spoken
 * requests, clock and prompts.
 */
#include "enginefixture.h"

#include <algorithm>

using namespace storvane;
using namespace storvane::testing;
using ::testing::ElementsAre;

namespace {

using ReaderTest = EngineTest;

TEST_F(ReaderTest, SpeaksSentencesAsTheyAreCutAndTheRestAtTheEnd)
{
    loadCharacter();
    // Sentences are cut as the buffer grows; "Fine" has no end mark and is spoken only when the
    // story ends.
    readStory("Hello. How are you? Fine\r\n");
    EXPECT_THAT(spoken(), ElementsAre(" Hello.", " How are you?", " Fine\r"));
}

TEST_F(ReaderTest, ShortLinesAreJoinedIntoOneSentence)
{
    loadCharacter();
    // A line break within the first 15 characters does not end a sentence, so the two short lines
    // become one.
    readStory("Good\r\nmorning\r\n");
    EXPECT_THAT(spoken(), ElementsAre(" Good\r morning\r"));
}

TEST_F(ReaderTest, ALongUnpunctuatedLineIsSpokenAfterTheNextLinesCommandsRan)
{
    loadCharacter();
    readStory("This line has no end mark\r\n&&wave next\r\n");
    // The first line has no end mark, so it waits in the buffer while the next line's wave runs;
    // only then is it cut and spoken.
    EXPECT_THAT(ops(), ElementsAre("play", "speak", "speak"));
    EXPECT_THAT(spoken(), ElementsAre(" This line has no end mark\r", " next\r"));
}

TEST_F(ReaderTest, MarkerLinesAreRecognisedOnlyAtTheVeryStart)
{
    loadCharacter();
    // "^^", lowercase "$$cc" and "$$preload" lines are not spoken. A leading blank makes a line
    // text. The line holding "$$" inside is spoken as written, "&&wave" included, so only the last
    // line's wave plays.
    readStory("^^ this is silent\r\n$$cc lower case is ignored\r\n"
              " $$CC with a blank is spoken.\r\n$$preload http://x/\r\n"
              "Price $$5 &&wave here.\r\nHi &&wave there. \r\n");
    EXPECT_THAT(spoken(),
        ElementsAre(" $$CC with a blank is spoken.", " Price $$5 &&wave here.", " Hi there."));
    EXPECT_THAT(calls({ "play" }), ElementsAre("play \"name\":\"wave\""));
}

TEST_F(ReaderTest, CommandsRunInOrderBeforeTheirLineAndAreCutOut)
{
    loadCharacter();
    std::string line;
    line = "Hi &&Pleased &&wave there.";
    // The line is changed in place: each command is run and cut out together with the blank after
    // it.
    engine().reader.ExtractCommands(line);
    EXPECT_EQ(line, "Hi there.");
    EXPECT_THAT(
        calls({ "play" }), ElementsAre("play \"name\":\"pleased\"", "play \"name\":\"wave\""));

    // Without a blank within 30 characters the word is 37 long and 40 characters go.
    line = "&&" + std::string(45, 'w') + " tail";
    // "&&" and 45 w make 47 characters before the blank; cutting 40 leaves 7 w and the tail.
    engine().reader.ExtractCommands(line);
    EXPECT_EQ(line, std::string(7, 'w') + " tail");
    line = "&&Random";
    sim.log.clear();
    engine().reader.ExtractCommands(line);
    EXPECT_THAT(calls({ "play" }), ::testing::IsEmpty()); // an animation named random, which fails
}

TEST_F(ReaderTest, YourNameMarkerIsReplacedInTextLinesOnly)
{
    loadCharacter();
    // "##" becomes the quoted name in text lines. An "@@" line is spoken as written, without the
    // leading blank.
    readStory("Hi ## there.\r\n@@Bye ##\r\n");
    EXPECT_THAT(spoken(), ElementsAre(" Hi \"Your Name\" there.", "Bye ##"));
}

TEST_F(ReaderTest, WaitLinesWaitForTheLastRequestWithinTheirBudget)
{
    struct Row
    {
        const char *line;
        int64_t waited;
    };
    // The character speaks for far longer than either budget.
    sim.agent.traits().speakMsPerCharacter = 10000;
    // The number after "%%" is the wait's budget. A non-number gives 5000, and text after "&&"
    // leaves the budget unchanged.
    for (const Row row :
        { Row { "%%2000", 2010 }, Row { "%%x", 5010 }, Row { "%%300&&9999", 310 } }) {
        loadCharacter();
        engine().speech.SpeakLine("Long sentence.");
        const int64_t start = sim.clock.tickMs();
        readStory(std::string(row.line) + "\r\n");
        EXPECT_EQ(sim.clock.tickMs() - start, row.waited) << row.line;
    }
}

TEST_F(ReaderTest, AfterTheReadLimitOnlyCharacterChangesRun)
{
    loadCharacter();
    m_dir.write("app/t.txt", "One.\r\nTwo.\r\n$$CCmerlin\r\nThree. &&wave\r\n");
    // With a limit of 2, the $$CC line still loads merlin once, while "Three." and its wave are
    // skipped.
    engine().reader.ReadStory("t.txt", 2);
    EXPECT_THAT(spoken(), ElementsAre(" One."));
    EXPECT_EQ(sim.log.argsOf("load").size(), 1u);
    EXPECT_TRUE(sim.log.argsOf("play").empty());
}

TEST_F(ReaderTest, DoubleClickStopsAfterTheCurrentLineAndSpeaksWhatIsLeft)
{
    loadCharacter();
    // The click arrives while the first line's wait runs.
    sim.clock.schedule(sim.clock.tickMs() + 100, [this] { sim.agent.doubleClick(); });
    readStory("Hello there. Unfinished words\r\n%%1000\r\nNever read.\r\n");
    // Reading stops after that line: the unfinished buffer is spoken, everything is stopped and
    // the character hides fast, and "Never read." is never reached.
    EXPECT_THAT(spoken(), ElementsAre(" Hello there.", " Unfinished words\r"));
    EXPECT_FALSE(sim.log.argsOf("stopall").empty());
    EXPECT_THAT(sim.log.argsOf("hide"), ::testing::Contains("\"fast\":true"));
}

TEST_F(ReaderTest, ABusyReaderIsWaitedFor15SecondsThenFreedForTheNextReading)
{
    loadCharacter();
    // A busy reader is waited on for 15000 ms. That reading is dropped, but the flag is cleared
    // for the next one.
    hub().ReadingBusy = true;
    const int64_t start = sim.clock.tickMs();
    readStory("Not read.\r\n");
    EXPECT_EQ(sim.clock.tickMs() - start, 15000);
    EXPECT_TRUE(spoken().empty());
    readStory("Read now. \r\n");
    EXPECT_THAT(spoken(), ElementsAre(" Read now."));
}

TEST_F(ReaderTest, AnErrorEscapingTheReadingLeavesTheReaderFree)
{
    loadCharacter();
    hub().Options.AgentSizeBar.setOnChange([](int) { throw std::runtime_error("broken"); });
    // The fifth field sets the size bar, whose handler throws. The error leaves ReadStory, but
    // ReadingBusy is still cleared.
    EXPECT_THROW(readStory("$$CCmerlin&&&&&&&&5\r\n"), std::runtime_error);
    EXPECT_FALSE(hub().ReadingBusy);
}

TEST_F(ReaderTest, LinesEndAtCarriageReturnsAndTheEndMark)
{
    loadCharacter();
    using namespace std::string_literals;
    // A lone LF and a NUL are dropped, so "A\r" joins "Second one.". Reading ends at the \x1A end
    // mark.
    readStory("First line here. A\r\n\nSecond\0 one.\r\x1A"s + "After the end.\r\n");
    EXPECT_THAT(spoken(), ElementsAre(" First line here.", " A\r Second one."));
}

TEST_F(ReaderTest, AMissingFileReadsNothingAndLeavesTheReaderFree)
{
    loadCharacter();
    engine().reader.ReadStory("missing.txt", StoryReader::kReadLimit);
    EXPECT_FALSE(hub().ReadingBusy);
    EXPECT_TRUE(spoken().empty());
}

TEST_F(ReaderTest, ReadCommandsWriteTheTemporaryFileAndHideAfterwards)
{
    const std::string text = "One.\r\nTwo.\r\nThree.";
    std::vector<bool> button;
    // ReadAll writes the text plus CR LF to app/temptext.txt. It turns the button off and back on,
    // and hides the character when done.
    ASSERT_TRUE(engine().reader.ReadAll(text, [&](bool on) { button.push_back(on); }));
    std::string written;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(m_dir.path() + "app/temptext.txt", written, error));
    EXPECT_EQ(written, text + "\r\n");
    EXPECT_THAT(button, ElementsAre(false, true));
    EXPECT_EQ(sim.log.calls().back().op, "hide");

    // Offset 6 is just after "One.\r\n", so only the rest is written.
    ASSERT_TRUE(engine().reader.ReadFromCaret(text, 6)); // after "One.\r\n"
    ASSERT_TRUE(ReadWholeFile(m_dir.path() + "app/temptext.txt", written, error));
    EXPECT_EQ(written, "Two.\r\nThree.\r\n");

    // A selection of 4 characters from offset 6 is written as is, with no CR LF added.
    ASSERT_TRUE(engine().reader.ReadSelection(text, 6, 4));
    ASSERT_TRUE(ReadWholeFile(m_dir.path() + "app/temptext.txt", written, error));
    EXPECT_EQ(written, "Two.");

    sim.log.clear();
    ASSERT_TRUE(engine().reader.ReadSelection(text, 6, 0));
    EXPECT_TRUE(sim.log.calls().empty()); // nothing selected: nothing at all happens
}

TEST_F(ReaderTest, AnUnwritableTemporaryFileIsReportedAndNothingIsRead)
{
    // A folder at the file's path makes the write fail.
    std::filesystem::create_directories(m_dir.path() + "app/temptext.txt"); // a folder in the way
    // One prompt naming the file is shown, and no character is loaded.
    EXPECT_FALSE(engine().reader.ReadAll("Hello."));
    ASSERT_EQ(sim.prompts.messages().size(), 1u);
    EXPECT_NE(sim.prompts.messages()[0].find("temptext.txt"), std::string::npos);
    EXPECT_TRUE(sim.log.argsOf("load").empty());
}

} // namespace

namespace {

TEST_F(ReaderTest, DamagedStoriesAreReadToTheEndWithoutHarm)
{
    std::string garbage;
    uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        // A fixed seed makes the garbage the same each run; each character is the state's top
        // byte.
        seed = seed * 1103515245u + 12345u;
        garbage += char(seed >> 24);
    }
    std::string manyCommands;
    for (int i = 0; i < 5000; ++i)
        manyCommands += "&&wave ";
    struct Row
    {
        const char *name;
        std::string story;
    };
    const Row rows[] = {
        { "binary garbage", garbage },
        { "a 10 MB line", std::string(10 << 20, 'a') + ". End.\r\n" },
        { "NUL and end marks", std::string("Hi\0 there.\r\n\x1A\x1A more", 19) },
        { "unbalanced tags", "\\pit=\\chr=\"Whisper \\map=\"a\"=\\ text. \\\\\\\r\n" },
        { "thousands of commands", manyCommands + "done.\r\n" },
        { "a character outside the folder", "$$CC../../etc/passwd&&x&&1&&1&&1\r\nStill here.\r\n" },
        { "only markers", "$$\r\n@@\r\n%%\r\n^^\r\n@@&&\r\n%%&&\r\n" },
        { "a long @@ line",
            "@@" + std::string(100000, 'w') + "&&www" + std::string(1000, 'x') + "\r\n" },
    };
    // One ms per character and per animation keeps these large stories quick on the simulated
    // clock.
    sim.agent.traits().speakMsPerCharacter = 1;
    sim.agent.traits().animationMs = 1;
    for (const Row &row : rows) {
        loadCharacter();
        const int64_t start = sim.clock.tickMs();
        readStory(row.story);
        EXPECT_FALSE(hub().ReadingBusy) << row.name;
        // Every wait in a reading is bounded; none of these stories asks for a long one.
        EXPECT_LT(sim.clock.tickMs() - start, 120000) << row.name;
        // The "$$CC" row names a path outside the folder, so no row may load a character.
        EXPECT_TRUE(sim.log.argsOf("load").empty()) << row.name;
        sim.clock.runUntilIdle();
    }
}

} // namespace

namespace {

/** The parts of text the reader says each queued sentence stands for, in order. */
std::vector<std::string> followed(
    StoryEngine &engine, const std::string &text, const std::function<void(StoryReader &)> &read)
{
    std::vector<std::string> parts;
    // Records the slice of the editor text each queued sentence claims, after checking from <= to
    // <= text size.
    engine.reader.OnSentenceQueued = [&](const StoryReader::QueuedSentence &sentence) {
        EXPECT_TRUE(sentence.request);
        EXPECT_LE(sentence.from, sentence.to);
        EXPECT_LE(sentence.to, text.size());
        parts.push_back(text.substr(sentence.from, sentence.to - sentence.from));
    };
    read(engine.reader);
    // The handler captures locals of this function by reference, so it is cleared before they go
    // out of scope.
    engine.reader.OnSentenceQueued = nullptr;
    return parts;
}

} // namespace

TEST_F(ReaderTest, EachQueuedSentenceIsPlacedInTheEditorsText)
{
    // The editor's lines joined by CR LF; offsets count bytes ("ü" and "ß" take two). A command
    // cut from the start of a sentence is no part of it; text left over at a wait line is
    // spoken with the next line's, as one sentence across it.
    const std::string text = "Grüße &&wave to you. And ## too!\r\n"
                             "A sentence that runs\r\n"
                             "over two lines; &&sfxnone.wav done\r\n"
                             "%%100\r\n"
                             "Last words";
    EXPECT_THAT(followed(engine(), text, [&](StoryReader &r) { r.ReadAll(text); }),
        ElementsAre("Grüße &&wave to you.", "And ## too!", "A sentence that runs",
            "over two lines;", "done\r\n%%100\r\nLast words"));

    // From the caret and of a selection, the places are still in the whole text.
    const size_t caret = text.find("And");
    EXPECT_THAT(followed(engine(), text, [&](StoryReader &r) { r.ReadFromCaret(text, caret); }),
        ElementsAre("And ## too!", "A sentence that runs", "over two lines;",
            "done\r\n%%100\r\nLast words"));
    const size_t from = text.find("over");
    // The selection ends just before "%%", so "done" ends the reading on its own.
    EXPECT_THAT(followed(engine(), text,
                    [&](StoryReader &r) { r.ReadSelection(text, from, text.find("%%") - from); }),
        ElementsAre("over two lines;", "done"));

    // A story read from a file is no editor text: nothing is told.
    m_dir.write("story.vpz", text);
    EXPECT_TRUE(followed(engine(), text, [&](StoryReader &r) {
        // ReadFile gets no editor text, so no sentence is reported.
        r.ReadFile(m_dir.file("story.vpz"));
    }).empty());
}

TEST_F(ReaderTest, EachQueuedSentenceNamesItsWords_AsTheVoiceCountsThem)
{
    // The words are placed in the editor's text without commands and speech tags; a \map\ tag
    // shows its second text, so its word stands for the whole tag and what is glued to it.
    struct Row
    {
        std::string text;
        std::vector<std::string> words; // in the editor's text
        std::vector<std::string> voiced; // as the voice tells them
    };
    const Row rows[] = {
        { "Hello &&wave big \\emp\\world.", { "Hello", "big", "world." },
            { "Hello", "big", "world." } },
        { "Ask \\map=\"doctors\"=\"Doc\"\\s here.",
            { "Ask", "\\map=\"doctors\"=\"Doc\"\\s", "here." }, { "Ask", "Docs", "here." } },
        { "Hi ## there.", { "Hi", "#", "##", "there." }, { "Hi", "\"Your", "Name\"", "there." } },
        { "Good\r\nmorning \\pau=300\\ all.", { "Good", "morning", "all." },
            { "Good", "morning", "all." } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<RequestPtr> requests;
        std::vector<std::string> words;
        // Collects each queued sentence's request and the slices of row.text its words cover.
        engine().reader.OnSentenceQueued = [&](const StoryReader::QueuedSentence &sentence) {
            requests.push_back(sentence.request);
            for (const auto &[from, to] : sentence.words) {
                ASSERT_LE(from, to);
                ASSERT_LE(to, row.text.size());
                words.push_back(row.text.substr(from, to - from));
            }
        };
        std::vector<std::string> voiced;
        // The voice's word reports carry the request, the text it speaks and a range within it.
        // Each request must be one already queued.
        hub().OnWordSpoken
            = [&](const RequestPtr &request, const std::string &shown, int from, int to) {
                  EXPECT_NE(std::find(requests.begin(), requests.end(), request), requests.end());
                  voiced.push_back(shown.substr(size_t(from), size_t(to - from)));
              };
        engine().reader.ReadAll(row.text);
        // The simulated voice reports its words only as the clock runs.
        sim.clock.runUntilIdle();
        engine().reader.OnSentenceQueued = nullptr;
        hub().OnWordSpoken = nullptr;
        // Each row is a single sentence, so exactly one request is queued.
        EXPECT_EQ(requests.size(), 1u);
        EXPECT_EQ(words, row.words);
        EXPECT_EQ(voiced, row.voiced);
    }
}
