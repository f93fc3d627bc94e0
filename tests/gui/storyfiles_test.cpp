/*
 * Checks how the story form opens, saves and names story files. Opening decodes the file's
 * encoding and turns every kind of line break into one, and saving writes CR LF in that same
 * encoding. Failed or refused files leave the editor text, the names and the modified flag as they
 * were, and oversized stories or named pipes are refused with a message. Each test queues the file
 * dialog's answer with dialogs.answer before the click that shows the dialog. It then checks the
 * editor through text(), the disk through readFile, and the reports through the sim.prompts log.
 * The last tests cover the five-place recent list, both as MoveToTop alone and as stored in the
 * settings file and shown in the menu.
 */
#include "guifixture.h"
#include "utf16bytes.h"

#include "app/inifile.h"
#include "app/recentfiles.h"
#include "app/recovery.h"
#include "filesizelimit.h"

#include <QAction>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

// The form's API takes QString paths while m_dir builds std::string ones; fromStdString reads the
// bytes as UTF-8.
QString q(const std::string &path)
{
    return QString::fromStdString(path);
}

} // namespace

TEST_F(StoryFormTest, OpenAndSave_UnifyLineBreaks_AndKeepTheFilesEncodingByteForByte)
{
    // One encoding case: the bytes put on disk, the text the editor must then show, and the exact
    // bytes a save must write back.
    struct Row
    {
        const char *situation;
        std::string file;
        QString shown;
        std::string saved;
    };
    // Every saved column ends its lines with CR LF whatever the file used, and keeps the file's
    // encoding, UTF-16 byte order included. For example, "LF only" is shown as "one\ntwo" and
    // saved as "one\r\ntwo", with no final break added. In the Windows-1252 row, the bytes without
    // a character are shown as the characters QChar(0x81) and QChar(0x9D) and written back as the
    // same bytes.
    const Row rows[] = {
        { "CR LF", "one\r\ntwo\r\n", "one\ntwo\n", "one\r\ntwo\r\n" },
        { "LF only", "one\ntwo", "one\ntwo", "one\r\ntwo" },
        { "CR only", "one\rtwo\r", "one\ntwo\n", "one\r\ntwo\r\n" },
        { "UTF-8",
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac\r\n",
            "Grüße €\n",
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac\r\n" },
        { "Windows-1252, undefined bytes too",
            "Gr\xfc\xdf"
            "e \x80\x81\x9d\r\n",
            QString("Grüße €") + QChar(0x81) + QChar(0x9D) + "\n",
            "Gr\xfc\xdf"
            "e \x80\x81\x9d\r\n" },
        { "HTML markup unchanged", "<p>Hi &amp; bye</p>", "<p>Hi &amp; bye</p>",
            "<p>Hi &amp; bye</p>" },
        { "UTF-16 LE with its mark", Utf16Bytes(u"Gr\u00fc\u00dfe \u20ac \U0001F600\r\n", false),
            QString::fromUtf8("Grüße € 😀\n"),
            Utf16Bytes(u"Gr\u00fc\u00dfe \u20ac \U0001F600\r\n", false) },
        { "UTF-16 BE with its mark", Utf16Bytes(u"Caf\u00e9\r\nna\u00efve", true),
            QString::fromUtf8("Café\nnaïve"), Utf16Bytes(u"Caf\u00e9\r\nna\u00efve", true) },
        { "UTF-16 LE, line breaks unified", Utf16Bytes(u"one\ntwo", false), "one\ntwo",
            Utf16Bytes(u"one\r\ntwo", false) },
    };
    // Each row overwrites story.txt and saved.txt in the same folder, so no row sees an earlier
    // row's files.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        m_dir.write("story.txt", row.file);
        // ASSERT ends the whole test, since the remaining checks would compare against a story
        // that never loaded.
        ASSERT_TRUE(form->OpenStory(q(m_dir.file("story.txt"))));
        EXPECT_EQ(text(), row.shown);
        // Converting line breaks while loading does not count as an edit.
        EXPECT_FALSE(form->StoryModified());

        // The answer must be queued before the click, because a save with nothing queued acts as
        // cancelled. Saving under a second name leaves story.txt as written.
        dialogs.answer(q(m_dir.file("saved.txt")));
        form->SaveFile1Click();
        EXPECT_EQ(readFile(m_dir.file("saved.txt")), row.saved);
    }
}

TEST_F(StoryFormTest, Save_TextTheOldCodePageCannotHold_IsWrittenAsUtf8)
{
    // With this single high byte the form settles on Windows-1252, as the next check asserts.
    m_dir.write("old.txt", "caf\xe9");
    form->OpenStory(q(m_dir.file("old.txt")));
    EXPECT_EQ(form->encoding(), StoryEncoding::Windows1252);
    // appendPlainText starts a new paragraph, which the save writes as CR LF. Because of the
    // appended text, the whole file, old line included, comes out in UTF-8.
    memo().appendPlainText("łódź");
    dialogs.answer(q(m_dir.file("old.txt")));
    form->SaveFile1Click();
    EXPECT_EQ(readFile(m_dir.file("old.txt")), "caf\xc3\xa9\r\n\xc5\x82\xc3\xb3\x64\xc5\xba");
    // The form's encoding follows the save, so later saves stay UTF-8 too.
    EXPECT_EQ(form->encoding(), StoryEncoding::Utf8);
}

TEST_F(StoryFormTest, Save_ProposesTheCurrentFileAsVpz_AndCancelChangesNothing)
{
    // The editor is changed while no file is open. The dialog is shown with nothing queued, so it
    // cancels but still records what the form proposed.
    memo().setPlainText("new story");
    form->SaveFile1Click(); // cancelled
    // With no current file, the proposed name is only the extension.
    EXPECT_EQ(dialogs.lastProposed, ".vpz") << "nothing opened yet";
    EXPECT_EQ(dialogs.lastSuffix, "vpz");
    EXPECT_EQ(dialogs.lastFilter, TStoryForm::kSaveFilter);
    // A cancelled save keeps the unsaved-changes flag.
    EXPECT_TRUE(form->StoryModified());

    m_dir.write("notes.txt", "notes");
    form->OpenStory(q(m_dir.file("notes.txt")));
    form->SaveFile1Click();
    // An opened .txt story is proposed in the same folder under the same stem with .vpz.
    EXPECT_EQ(dialogs.lastProposed, q(m_dir.file("notes.vpz")));

    // Choosing the .txt name instead writes the plain text under that name.
    memo().setPlainText("edited");
    dialogs.answer(q(m_dir.file("notes.txt")));
    form->SaveFile1Click();
    // The file holds exactly the editor text, with no line break added after it.
    EXPECT_EQ(readFile(m_dir.file("notes.txt")), "edited");
    EXPECT_FALSE(form->StoryModified());
    EXPECT_EQ(form->currentFile(), q(m_dir.file("notes.txt")));
    // A successful save makes the saved name current and puts it first in the recent list.
    EXPECT_EQ(form->recentPath(0), q(m_dir.file("notes.txt")));
}

TEST_F(StoryFormTest, FailedSave_ReportsFileAndReason_KeepsTheOldFileAndTheModifiedFlag)
{
    // m_dir.write also creates the "locked" folder.
    m_dir.write("locked/story.vpz", "old text");
    form->OpenStory(q(m_dir.file("locked/story.vpz")));
    memo().setPlainText("new text");
    ::chmod(m_dir.file("locked").c_str(), 0555);
    // The folder is made read-only just before this save and writable again right after it, so the
    // save fails while later steps and the cleanup can still write there.
    dialogs.answer(q(m_dir.file("locked/story.vpz")));
    form->SaveFile1Click();
    ::chmod(m_dir.file("locked").c_str(), 0755);
    // For root the folder's permissions do not stop the save, so these checks only hold for other
    // users.
    if (::geteuid() != 0) { // root writes anywhere
        // The failed save must leave the earlier content of the file whole.
        EXPECT_EQ(readFile(m_dir.file("locked/story.vpz")), "old text");
        EXPECT_TRUE(form->StoryModified());
        ASSERT_FALSE(sim.prompts.messages().empty());
        EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr("story.vpz"));
    }

    // A folder in place of the file fails for everyone.
    memo().setPlainText("newer text");
    // A directory at the target path cannot be opened as a file, whoever runs the test.
    std::filesystem::create_directories(m_dir.file("folder.vpz"));
    dialogs.answer(q(m_dir.file("folder.vpz")));
    form->SaveFile1Click();
    EXPECT_TRUE(form->StoryModified());
    EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr("Could not save"));
    EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr("folder.vpz"));
}

TEST_F(StoryFormTest, ADiskFillingUpDuringASave_IsReported_AndKeepsTheOldFile)
{
    m_dir.write("story.vpz", "old text");
    form->OpenStory(q(m_dir.file("story.vpz")));
    // 300000 characters need far more than the 4096 bytes allowed below, so the write runs out of
    // room partway through.
    memo().setPlainText(QString(300000, QChar('x')));
    dialogs.answer(q(m_dir.file("story.vpz")));
    {
        // While diskFull lives, writing past 4096 bytes fails the way a full disk would. The
        // enclosing block ends it before readFile and the fixture need to write. active() is
        // asserted so the test cannot pass with no limit in force.
        const FileSizeLimit diskFull(4096);
        ASSERT_TRUE(diskFull.active());
        form->SaveFile1Click();
    }

    // The partial write must not have replaced the old content.
    EXPECT_EQ(readFile(m_dir.file("story.vpz")), "old text");
    EXPECT_TRUE(form->StoryModified());
    ASSERT_FALSE(sim.prompts.messages().empty());
    EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr("story.vpz"));
}

TEST_F(StoryFormTest, FailedOpen_IsReported_AndLeavesTheEditorAlone)
{
    // Unsaved work that the failed open must not touch.
    memo().setPlainText("my work");
    const QString missing = q(m_dir.file("gone.vpz"));
    EXPECT_FALSE(form->OpenStory(missing));
    EXPECT_EQ(text(), "my work");
    EXPECT_TRUE(form->StoryModified());
    // Exactly one message, naming the missing file.
    ASSERT_EQ(sim.prompts.messages().size(), 1u);
    EXPECT_THAT(sim.prompts.messages()[0], ::testing::HasSubstr("gone.vpz"));
    EXPECT_EQ(form->recentPath(0), "") << "a story that did not open is no recent one";
}

// A save or an open that fails leaves every name as it was: the title, the recent list, the
// name the next save proposes and the story the recovery copy names.
TEST_F(StoryFormTest, FailedSaveAsOrOpen_ChangesNoName)
{
    // a.vpz is the current story, and every row below must leave its name in place.
    m_dir.write("a.vpz", "A");
    ASSERT_TRUE(form->OpenStory(q(m_dir.file("a.vpz"))));
    std::filesystem::create_directories(m_dir.file("locked"));
    std::filesystem::create_directories(m_dir.file("folder.vpz"));
    ::chmod(m_dir.file("locked").c_str(), 0555);
    // Save rows answer the dialog with path and click save; open rows pass path to OpenStory.
    struct Row
    {
        const char *what;
        std::string path;
        bool save;
    };
    const Row rows[] = {
        { "save into a folder that cannot be written", m_dir.file("locked/b.vpz"), true },
        { "save over a folder", m_dir.file("folder.vpz"), true },
        { "open a missing story", m_dir.file("gone.vpz"), false },
        { "open a folder", m_dir.file("folder.vpz"), false },
    };
    for (const Row &row : rows) {
        // Root can write into the read-only folder, so that row would succeed for root and is
        // skipped.
        if (::geteuid() == 0 && row.path == m_dir.file("locked/b.vpz"))
            continue; // root writes anywhere
        SCOPED_TRACE(row.what);
        // Each row edits again so the title star and the modified flag are set before the failing
        // step.
        memo().setPlainText("changed");
        if (row.save) {
            dialogs.answer(q(row.path));
            EXPECT_FALSE(form->SaveFile1Click());
        } else {
            EXPECT_FALSE(form->OpenStory(q(row.path)));
        }
        EXPECT_EQ(form->currentFile(), q(m_dir.file("a.vpz")));
        // The title begins with the current file's name, followed by "*" for unsaved changes.
        EXPECT_THAT(form->windowTitle().toStdString(), ::testing::StartsWith("a.vpz*"));
        EXPECT_EQ(form->recentPath(0), q(m_dir.file("a.vpz")));
        // a.vpz is the only recent entry; a failed step adds none.
        EXPECT_EQ(form->recentPath(1), "");
        // The recovery copy is written at once instead of on its timer, so the name it records can
        // be read back now.
        ASSERT_TRUE(form->WriteRecoveryCopyNow());
        EXPECT_EQ(ReadRecoveryCopy(form->recoveryFile())->storyPath, m_dir.file("a.vpz"));
        EXPECT_TRUE(form->StoryModified());
    }
    ::chmod(m_dir.file("locked").c_str(), 0755);
}

/** Words up to length characters, no line break: a line as a long paragraph makes it. */
std::string wordsLine(size_t length)
{
    // The phrase is 27 characters long and is repeated until the line reaches length, then cut to
    // exactly length. For example, length 30 builds 54 characters and keeps the first 30; length 0
    // gives "".
    std::string line;
    while (line.size() < length)
        line += "and then the story goes on ";
    line.resize(length);
    return line;
}

/**
 * A line longer than the editor lays out quickly, or more lines than it
 * holds quickly, are refused with a message naming them, and the editor
 * keeps its story; the largest stories the editor takes, all in lines as
 * long as it takes or in as many lines as it takes, are shown (their first
 * and last lines laid out) in a few hundred MB.
 */
TEST_F(StoryFormTest, LinesTooLongOrTooMany_AreRefusedAndNamed_TheLargestStoriesTakenOpen)
{
    // The limit counts characters, which is what the UTF-16 row checks.
    const size_t limit = size_t(StoryDocument::kMaxLineLength);
    struct Row
    {
        const char *situation;
        std::string file;
        const char *line; // named in the message
    };
    const Row refused[] = {
        { "a single line of 4 MB", wordsLine(4 * 1024 * 1024 - 1), "line 1 has" },
        { "a line one character too long", "Hello.\r\n" + wordsLine(limit + 1) + "\r\nBye.",
            "line 2 has" },
        { "in UTF-16, as characters",
            Utf16Bytes(u"a\nb\n", false) + std::string(2 * (limit + 1), 'x'), "line 3 has" },
        { "one line too many", "Hi.\n" + std::string(size_t(StoryDocument::kMaxLines), '\n'),
            "has 100" },
    };
    // The text every refusal must leave in the editor.
    memo().setPlainText("my work");
    for (const Row &row : refused) {
        SCOPED_TRACE(row.situation);
        // The number of messages so far, so each row expects exactly one new message.
        const size_t told = sim.prompts.messages().size();
        m_dir.write("long.vpz", row.file);
        EXPECT_FALSE(form->OpenStory(q(m_dir.file("long.vpz"))));
        EXPECT_EQ(text(), "my work");
        ASSERT_EQ(sim.prompts.messages().size(), told + 1);
        EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr("long.vpz"));
        EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr(row.line));
    }

    // The largest stories taken: every line as long as a line may be, and as many lines as a
    // story may have.
    std::string longest;
    const std::string line = wordsLine(limit);
    // Lines of exactly limit characters, each followed by CR LF, added only while the whole story
    // stays within kMaxStoryBytes.
    while (longest.size() + line.size() + 2 <= size_t(StoryDocument::kMaxStoryBytes))
        longest += line + "\r\n";
    std::string most;
    // kMaxLines-1 lines that end in CR LF, plus an unterminated last line, make exactly kMaxLines
    // lines.
    for (int i = 1; i < StoryDocument::kMaxLines; ++i)
        most += "A line of words.\r\n";
    most += "The last one.";
    // The form is shown so that grab has to lay the text out and paint it.
    form->show();
    for (const std::string *story : { &longest, &most }) {
        m_dir.write("largest.vpz", *story);
        ASSERT_TRUE(form->OpenStory(q(m_dir.file("largest.vpz"))));
        // Each CR LF counts once through its '\n', and the unterminated last line adds one more
        // block.
        EXPECT_EQ(memo().document()->blockCount(),
            int(std::count(story->begin(), story->end(), '\n')) + 1);
        // The first block must match the file up to its first '\r', so the line break is not part
        // of the text.
        EXPECT_EQ(memo().document()->firstBlock().text().toStdString(),
            story->substr(0, story->find('\r')));
        // The first grab lays out the top of the story. Moving to End and grabbing again forces
        // the last lines to be laid out as well.
        memo().grab();
        memo().moveCursor(QTextCursor::End);
        memo().grab();
    }
    // The last story opened was most, so the editor holds exactly kMaxLines lines.
    EXPECT_EQ(memo().document()->blockCount(), StoryDocument::kMaxLines);
    rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    // On Linux, ru_maxrss is the process's peak resident size in kilobytes, so this bound is 500
    // MB over the whole test.
    EXPECT_LT(usage.ru_maxrss, 500 * 1024) << "peak resident size in kB";
}

/**
 * Opening a named pipe waits for a writer, so the editor looks at what the
 * name is first and refuses it at once. Should it open the pipe after all,
 * a writer comes along and the test fails instead of hanging.
 */
TEST_F(StoryFormTest, ANamedPipeIsRefused_WithoutWaitingForAWriter)
{
    const std::string pipe = m_dir.file("pipe.vpz");
    // mkfifo creates a named pipe; the form would block opening it until a writer appeared.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done = false;
    // This thread is the writer that keeps a wrong open from hanging forever. It tries 200 times
    // at 50 ms intervals, about 10 s in all. With O_NONBLOCK, opening the write end succeeds only
    // once a reader has the pipe open. Closing it at once ends the reader's wait.
    std::thread writer([&] {
        for (int i = 0; i < 200 && !done; ++i) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    memo().setPlainText("my work");
    const bool opened = form->OpenStory(q(pipe));
    // Stops the remaining tries once the form has answered, so join does not wait out the 10 s.
    done = true;
    writer.join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(text(), "my work");
    ASSERT_EQ(sim.prompts.messages().size(), 1u);
    EXPECT_THAT(sim.prompts.messages()[0], ::testing::HasSubstr("pipe.vpz"));
    // The message must name the file and say what kind of file it is.
    EXPECT_THAT(sim.prompts.messages()[0], ::testing::HasSubstr("named pipe"));
}

TEST_F(StoryFormTest, LoadFile_SetsTheStoryFolder_TheRecentListDoesNot)
{
    // m_dir.write creates the tales folder too.
    m_dir.write("tales/one.vpz", "One");
    dialogs.answer(q(m_dir.file("tales/one.vpz")));
    form->LoadFile1Click();
    EXPECT_EQ(dialogs.lastFilter, TStoryForm::kLoadFilter);
    EXPECT_EQ(text(), "One");
    // Loading through the dialog records the file's folder, with a trailing slash, as the hub's
    // story folder.
    EXPECT_EQ(hub().StoryFolder, m_dir.path() + "tales/");

    hub().StoryFolder = "elsewhere/";
    // Reopens the first recent entry, which is one.vpz.
    form->recent1Click(0);
    EXPECT_EQ(text(), "One");
    EXPECT_EQ(hub().StoryFolder, "elsewhere/");
    // The form keeps its own folder for the next open, which still follows the file just opened.
    EXPECT_EQ(form->openFolder(), q(m_dir.path() + "tales/"));
}

TEST(RecentList, MoveToTop_PutsThePathFirstOnce_DropsTheFifthPlace_AndClosesGaps)
{
    // Five filled places, the most the list holds.
    const RecentList full { "A", "B", "C", "D", "E" };
    struct Row
    {
        RecentList before;
        std::string path;
        RecentList after;
    };
    // Rows: a new path pushes everything down and drops E. A listed path is taken out, put on top,
    // and the list is closed up with "" at the end (A in the full list gives A, B, C, D, ""). Gaps
    // before are closed as well. "a" counts as new, so paths are compared case-sensitively.
    const Row rows[] = {
        { full, "P", { "P", "A", "B", "C", "D" } },
        { { "P", "A", "B", "C", "D" }, "C", { "C", "P", "A", "B", "" } },
        { full, "A", { "A", "B", "C", "D", "" } },
        { full, "E", { "E", "A", "B", "C", "D" } },
        { { "", "", "", "", "" }, "A", { "A", "", "", "", "" } },
        { { "A", "", "C", "", "" }, "P", { "P", "A", "C", "", "" } },
        { full, "a", { "a", "A", "B", "C", "D" } },
    };
    for (const Row &row : rows)
        EXPECT_EQ(MoveToTop(row.before, row.path), row.after) << row.path;
}

TEST_F(StoryFormTest, RecentList_IsStoredInTheSettingsFile_AndShownInTheMenu)
{
    // Six stories are opened in order, so a.vpz falls out of the five places and the last one
    // opened comes first.
    std::vector<QString> files;
    for (const char *name : { "a.vpz", "b.vpz", "c.vpz", "d.vpz", "e.vpz", "rock & roll.vpz" }) {
        m_dir.write(name, name);
        files.push_back(q(m_dir.file(name)));
        form->OpenStory(files.back());
    }
    IniFile ini;
    std::string error;
    ASSERT_TRUE(ini.load(appFile("Storvane.ini"), error));
    // The list is stored as file1 to file5 under [Recent]; file5 is b.vpz, since a.vpz dropped
    // off.
    EXPECT_EQ(ini.value("Recent", "file1"), m_dir.file("rock & roll.vpz"));
    EXPECT_EQ(ini.value("Recent", "file5"), m_dir.file("b.vpz"));

    // A path keeps its "&"; only the caption doubles it. Opening the first
    // entry again moves nothing up and empties the fifth place.
    EXPECT_EQ(form->recent[0]->text(), q(m_dir.file("rock && roll.vpz")));
    // Clearing the editor is an unsaved change, so reopening asks first; the answer is queued
    // before the trigger.
    form->memo1().clear();
    sim.prompts.queueAnswer(PromptAnswer::No); // the cleared text is discarded
    form->recent[0]->trigger();
    EXPECT_EQ(text(), "rock & roll.vpz");
    // The list was {rock & roll, e, d, c, b}. Moving the top entry to the top gives {rock & roll,
    // e, d, c, ""}, the same as the A row of the MoveToTop table.
    EXPECT_EQ(form->recentPath(1), files[4]);
    EXPECT_EQ(form->recentPath(4), "");
    // The menu hides the action for an empty place.
    EXPECT_FALSE(form->recent[4]->isVisible());
    // Reading the file again shows the list was written back at once.
    ASSERT_TRUE(ini.load(appFile("Storvane.ini"), error));
    EXPECT_EQ(ini.value("Recent", "file5"), "");

    // The fourth entry goes to the top; those above it move down one place.
    form->recent[3]->trigger();
    // recent[3] held c.vpz.
    EXPECT_EQ(text(), "c.vpz");
    // {rock & roll, e, d, c, ""} with c moved up gives {c, rock & roll, e, d, ""}.
    const std::vector<QString> expected { files[2], files[5], files[4], files[3], "" };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(form->recentPath(k), expected[k]) << k;

    // A new window reads the same list back.
    TStoryForm again(engine(), dialogs);
    // A second form built on the same engine and dialogs reads the stored list. Its open folder is
    // m_dir's folder, where all these stories lie.
    EXPECT_EQ(again.recentPath(0), files[2]);
    EXPECT_EQ(again.openFolder(), q(m_dir.path()));
}

TEST_F(StoryFormTest, RecentFileThatCannotBeOpened_IsReported)
{
    m_dir.write("a.vpz", "a");
    form->OpenStory(q(m_dir.file("a.vpz")));
    // Removing the file after it entered the list leaves a menu entry that can no longer be
    // opened.
    std::filesystem::remove(m_dir.file("a.vpz"));
    memo().setPlainText("kept");
    // The failed open must keep "kept" in the editor and report the file once by name.
    form->recent[0]->trigger();
    EXPECT_EQ(text(), "kept");
    ASSERT_EQ(sim.prompts.messages().size(), 1u);
    EXPECT_THAT(sim.prompts.messages()[0], ::testing::HasSubstr("a.vpz"));
}
