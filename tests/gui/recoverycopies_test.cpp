// The recovery copies: each window keeps its own copy of its unsaved text and
// removes only that one; at the next start every copy whose editor ended is
// offered back, in the encoding its story was opened in.
#include "guifixture.h"

#include "app/recovery.h"

#include <QAction>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

// Turns a path from the test helpers into the QString that the form's methods take.
QString q(const std::string &path)
{
    return QString::fromStdString(path);
}

/** As if the editor that kept the copy had been killed: the copy names a process that ended. */
void orphan(const std::string &copy)
{
    std::optional<RecoveryRecord> record = ReadRecoveryCopy(copy);
    ASSERT_TRUE(record.has_value()) << copy;
    // Editor ids are three space-separated fields: boot, process id and start time. Only the boot
    // field is kept, so the copy differs from a live editor's id only in process id and start
    // time.
    std::istringstream editor(ThisEditor());
    std::string boot;
    editor >> boot;
    record->editor = boot + " 999999999 1";
    std::string error;
    // Only the editor field changes; the story path, time, text and encoding are written back as
    // read.
    ASSERT_TRUE(WriteRecoveryCopy(copy, *record, error)) << error;
}

std::vector<std::string> copyPaths(const std::string &appDir)
{
    std::vector<std::string> paths;
    // Gathers just the paths, in the order FindRecoveryCopies returns them.
    for (const FoundRecoveryCopy &copy : FindRecoveryCopies(appDir))
        paths.push_back(copy.path);
    return paths;
}

} // namespace

TEST_F(StoryFormTest, Recovery_KeptWhileUnsaved_OfferedAtTheNextStart_GoneAfterSaveOrDiscard)
{
    const std::string copy = form->recoveryFile();
    m_dir.write("story.vpz", "saved text\r\n");
    ASSERT_TRUE(form->OpenStory(q(m_dir.file("story.vpz"))));
    // While the text is as opened, writing a copy leaves no file behind.
    form->WriteRecoveryCopyNow();
    EXPECT_FALSE(FileExists(form->recoveryFile())) << "nothing to recover while nothing changed";

    memo().moveCursor(QTextCursor::End);
    memo().insertPlainText("typed but never saved");
    form->WriteRecoveryCopyNow();
    const auto record = ReadRecoveryCopy(form->recoveryFile());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->storyPath, m_dir.file("story.vpz"));
    // The story's CRLF ending comes back as a plain newline in the editor, and the copy stores the
    // editor's text.
    EXPECT_EQ(record->text, "saved text\ntyped but never saved");
    EXPECT_EQ(readFile(m_dir.file("story.vpz")), "saved text\r\n") << "the story itself untouched";

    // While its editor runs, the copy is that editor's and is not offered.
    TStoryForm another(engine(), dialogs);
    EXPECT_FALSE(another.OfferRecovery());
    EXPECT_TRUE(sim.prompts.messages().empty());

    // The next start after a kill: the user is told which story and when, and Yes brings the
    // text back.
    const std::string kept = form->recoveryFile();
    orphan(kept);
    form.reset();
    // The new form gets its own recovery file name, and the orphaned copy stays for it to offer.
    form = std::make_unique<TStoryForm>(engine(), dialogs);
    // Yes is queued for the prompt about the single copy; OfferRecovery is true once the text is
    // restored.
    sim.prompts.queueAnswer(PromptAnswer::Yes);
    ASSERT_TRUE(form->OfferRecovery());
    EXPECT_THAT(sim.prompts.messages().back(), ::testing::HasSubstr("story.vpz"));
    EXPECT_EQ(text(), "saved text\ntyped but never saved");
    EXPECT_EQ(form->currentFile(), q(m_dir.file("story.vpz")));
    EXPECT_TRUE(form->StoryModified());
    EXPECT_THAT(form->windowTitle().toStdString(), ::testing::StartsWith("story.vpz*"));
    // The window took the copy over: it names this editor now, so no other start offers it.
    EXPECT_FALSE(FileExists(kept));
    // Exactly one copy remains in the folder, under the file name of this window.
    EXPECT_THAT(copyPaths(m_dir.path() + "app/"), ::testing::ElementsAre(form->recoveryFile()));
    EXPECT_FALSE(another.OfferRecovery());

    form->Save1->trigger();
    // The original first line keeps its CRLF on save, and the typed text follows with no line
    // ending.
    EXPECT_EQ(readFile(m_dir.file("story.vpz")), "saved text\r\ntyped but never saved");
    EXPECT_THAT(copyPaths(m_dir.path() + "app/"), ::testing::IsEmpty()) << "saving removes it";

    memo().insertPlainText("more");
    form->WriteRecoveryCopyNow();
    ASSERT_TRUE(FileExists(form->recoveryFile()));
    sim.prompts.queueAnswer(PromptAnswer::No); // Discard
    form->New1->trigger();
    EXPECT_THAT(copyPaths(m_dir.path() + "app/"), ::testing::IsEmpty()) << "discarding removes it";
}

// Two windows over one settings folder, on one story or on two: typing in one never touches
// the other's copy, and saving or discarding in one removes only its own.
TEST_F(StoryFormTest, RecoveryCopies_OfTwoWindows_AreKeptAndRemovedApart)
{
    const std::string appDir = m_dir.path() + "app/";
    m_dir.write("a.vpz", "A");
    m_dir.write("b.vpz", "B");
    struct Row
    {
        const char *situation;
        const char *second; // the second window's story; empty for a new one
    };
    // Each row covers one pairing: both windows on a.vpz, a.vpz with b.vpz, or a.vpz beside a new
    // story.
    for (const Row row : { Row { "one story", "a.vpz" }, Row { "two stories", "b.vpz" },
             Row { "a new story beside", "" } }) {
        SCOPED_TRACE(row.situation);
        form = std::make_unique<TStoryForm>(engine(), dialogs);
        TStoryForm second(engine(), dialogs);
        ASSERT_TRUE(form->OpenStory(q(m_dir.file("a.vpz"))));
        // An empty second name leaves the second window on a new story.
        if (*row.second) {
            ASSERT_TRUE(second.OpenStory(q(m_dir.file(row.second))));
        }
        memo().setPlainText("first window's text");
        second.memo1().setPlainText("second window's text");
        ASSERT_TRUE(form->WriteRecoveryCopyNow());
        ASSERT_TRUE(second.WriteRecoveryCopyNow());
        // Even on the same story the two windows write to different files, so neither write
        // overwrites the other.
        ASSERT_NE(form->recoveryFile(), second.recoveryFile());
        EXPECT_EQ(ReadRecoveryCopy(form->recoveryFile())->text, "first window's text");
        EXPECT_EQ(ReadRecoveryCopy(second.recoveryFile())->text, "second window's text");

        // Saving the first window removes only its own copy; the second window's copy is listed
        // alone and unchanged.
        form->Save1->trigger();
        EXPECT_EQ(readFile(m_dir.file("a.vpz")), "first window's text");
        EXPECT_THAT(copyPaths(appDir), ::testing::ElementsAre(second.recoveryFile()));
        EXPECT_EQ(ReadRecoveryCopy(second.recoveryFile())->text, "second window's text");

        memo().setPlainText("typed again");
        ASSERT_TRUE(form->WriteRecoveryCopyNow());
        sim.prompts.queueAnswer(PromptAnswer::No); // Discard in the second window
        second.New1->trigger();
        EXPECT_THAT(copyPaths(appDir), ::testing::ElementsAre(form->recoveryFile()));
        sim.prompts.queueAnswer(PromptAnswer::No);
        form->New1->trigger();
        EXPECT_THAT(copyPaths(appDir), ::testing::IsEmpty());
        // Saving wrote the first window's text into a.vpz, so the file is reset before the next
        // row.
        m_dir.write("a.vpz", "A");
    }
}

TEST_F(StoryFormTest, RecoveryOffer_ListsSeveralCopiesNewestFirst_ToRestoreDiscardOrKeep)
{
    const std::string appDir = m_dir.path() + "app/";
    // The single copy of an earlier version, two copies of editors that were killed, and the
    // copy of an editor still running, which is never offered.
    m_dir.write("app/recovery.vpr",
        "storvane recovery 1\n" + m_dir.file("old.vpz") + "\n1700000000\nthe old copy's text\n");
    std::string error;
    const auto write = [&](const std::string &name, RecoveryRecord record) {
        ASSERT_TRUE(WriteRecoveryCopy(appDir + name, record, error)) << error;
        // The live copy keeps ThisEditor() as its editor, so it stays a running editor's copy and
        // is never listed.
        if (name != "recovery-live.vpr")
            orphan(appDir + name);
    };
    // The fields, in order, are story path, save time, text, encoding and editor; an empty path is
    // a story never saved.
    write("recovery-1111-b.vpz.vpr", { m_dir.file("tales/b.vpz"), 1700000200, "b's text", "", "" });
    write("recovery-2222.vpr", { "", 1700000100, "never saved", "", "" });
    write("recovery-live.vpr", { m_dir.file("live.vpz"), 1700000300, "live", "", ThisEditor() });

    // No choices are queued, so the dialog answers Later and OfferRecovery returns false.
    EXPECT_FALSE(form->OfferRecovery()) << "Later";
    ASSERT_EQ(dialogs.recoveryLists.size(), 1u);
    const QStringList &listed = dialogs.recoveryLists[0];
    ASSERT_EQ(listed.size(), 3);
    // The list is newest first by save time: b.vpz at 1700000200, the unsaved story at 1700000100,
    // old.vpz at 1700000000. The live copy, newest of all, is absent.
    EXPECT_THAT(
        listed[0].toStdString(), ::testing::StartsWith("b.vpz in " + m_dir.path() + "tales"));
    EXPECT_THAT(listed[1].toStdString(),
        ::testing::StartsWith("A story that was never saved (\"never saved\")"))
        << "its first words tell it from other stories never saved";
    EXPECT_THAT(listed[2].toStdString(), ::testing::StartsWith("old.vpz in "));
    // The entry for the old copy tells when it was kept.
    EXPECT_THAT(listed[2].toStdString(), ::testing::HasSubstr("kept 20"));
    EXPECT_EQ(copyPaths(appDir).size(), 4u) << "Later keeps every copy";

    // Index 1 first picks the unsaved story to discard. In the two-entry list that follows, index
    // 1 is old.vpz, which is restored.
    dialogs.recoveryChoices
        = { { RecoveryChoice::Action::Discard, 1 }, { RecoveryChoice::Action::Restore, 1 } };
    ASSERT_TRUE(form->OfferRecovery());
    // There are three lists in all: one from the Later call, then the three-entry list and the
    // two-entry list of this call.
    ASSERT_EQ(dialogs.recoveryLists.size(), 3u);
    EXPECT_EQ(dialogs.recoveryLists[2].size(), 2) << "the discarded copy leaves the list";
    EXPECT_EQ(text(), "the old copy's text\n");
    EXPECT_EQ(form->currentFile(), q(m_dir.file("old.vpz")));
    EXPECT_TRUE(form->StoryModified());
    EXPECT_FALSE(FileExists(appDir + "recovery-2222.vpr")) << "discarded";
    EXPECT_FALSE(FileExists(appDir + "recovery.vpr")) << "taken over by the window";
    EXPECT_TRUE(FileExists(appDir + "recovery-1111-b.vpz.vpr")) << "offered at the next start";
    EXPECT_TRUE(FileExists(appDir + "recovery-live.vpr"));
    // The restoring window's own copy exists in place of the one it took over.
    EXPECT_TRUE(FileExists(form->recoveryFile()));
}

// A story named relative to the folder its editor was started in is restored, by an editor
// started elsewhere that holds a story of the same name, into its own file.
TEST_F(StoryFormTest, StoryOpenedByARelativeName_IsRestoredIntoItsOwnFile)
{
    m_dir.write("first/a.vpz", "first story\r\n");
    m_dir.write("second/a.vpz", "second story\r\n");
    // The optional lets one InFolder end before the next begins, so the two never overlap.
    std::optional<InFolder> in;
    in.emplace(m_dir.file("first"));
    ASSERT_TRUE(form->OpenStory(QStringLiteral("a.vpz")));
    memo().moveCursor(QTextCursor::End);
    memo().insertPlainText(QStringLiteral("an edit"));
    ASSERT_TRUE(form->WriteRecoveryCopyNow());
    // The copy records the path resolved from the first folder, not the bare a.vpz.
    EXPECT_EQ(ReadRecoveryCopy(form->recoveryFile())->storyPath, m_dir.file("first/a.vpz"));
    orphan(form->recoveryFile());

    in.reset();
    in.emplace(m_dir.file("second"));
    form = std::make_unique<TStoryForm>(engine(), dialogs);
    sim.prompts.queueAnswer(PromptAnswer::Yes);
    ASSERT_TRUE(form->OfferRecovery());
    form->Save1->trigger();
    // Saving after the restore writes to the recorded path, although the second folder also holds
    // an a.vpz.
    EXPECT_EQ(readFile(m_dir.file("first/a.vpz")), "first story\r\nan edit");
    EXPECT_EQ(readFile(m_dir.file("second/a.vpz")), "second story\r\n") << "left alone";
}

TEST_F(StoryFormTest, RestoredStory_IsSavedInTheEncodingItWasOpenedIn)
{
    using namespace std::string_literals;
    struct Row
    {
        const char *name;
        std::string before, after;
        StoryEncoding encoding;
    };
    // The UTF-16 rows are std::string literals (the s suffix), so their embedded zero bytes are
    // kept. In the UTF-16LE row the BOM is a separate literal piece, so the c that follows is not
    // taken as another hex digit of the escape.
    const Row rows[] = {
        { "Windows-1252", "caf\xe9\r\n", "caf\xe9\r\nna\xefve", StoryEncoding::Windows1252 },
        { "UTF-16LE",
            "\xff\xfe"
            "c\0a\0f\0\xe9\0\r\0\n\0"s,
            "\xff\xfe"
            "c\0a\0f\0\xe9\0\r\0\n\0n\0a\0\xef\0v\0e\0"s,
            StoryEncoding::Utf16LE },
        { "UTF-16BE",
            "\xfe\xff"
            "\0c\0a\0f\0\xe9\0\r\0\n"s,
            "\xfe\xff"
            "\0c\0a\0f\0\xe9\0\r\0\n\0n\0a\0\xef\0v\0e"s,
            StoryEncoding::Utf16BE },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        form = std::make_unique<TStoryForm>(engine(), dialogs);
        m_dir.write("old.txt", row.before);
        ASSERT_TRUE(form->OpenStory(q(m_dir.file("old.txt"))));
        ASSERT_EQ(form->encoding(), row.encoding);
        memo().moveCursor(QTextCursor::End);
        // Appends naïve, written as UTF-8 bytes; the expected after bytes show how each encoding
        // stores it.
        memo().insertPlainText(QString::fromUtf8("na\xc3\xafve"));
        ASSERT_TRUE(form->WriteRecoveryCopyNow());
        // The copy names its encoding by the same text as the row's name.
        EXPECT_EQ(ReadRecoveryCopy(form->recoveryFile())->encoding, row.name);
        orphan(form->recoveryFile());

        form = std::make_unique<TStoryForm>(engine(), dialogs);
        sim.prompts.queueAnswer(PromptAnswer::Yes);
        ASSERT_TRUE(form->OfferRecovery());
        // The restored window takes the encoding from the copy, so the saved bytes match after.
        EXPECT_EQ(form->encoding(), row.encoding);
        form->Save1->trigger();
        EXPECT_EQ(readFile(m_dir.file("old.txt")), row.after);
    }
}

TEST(RecoveryCopy, NeverReplacesTheStory_AndDamagedCopiesAreIgnored)
{
    TempDir dir;
    dir.write("story.vpz", "the story");
    std::string error;
    RecoveryRecord record { dir.file("story.vpz"), 1700000000, "text", "Windows-1252", "b 1 2" };
    // Writing a copy onto the story's own path is refused with an error, and the story keeps its
    // content.
    EXPECT_FALSE(WriteRecoveryCopy(dir.file("story.vpz"), record, error));
    EXPECT_THAT(error, ::testing::HasSubstr("story itself"));
    std::string story;
    ReadWholeFile(dir.file("story.vpz"), story, error);
    EXPECT_EQ(story, "the story");

    // A blank line inside the text must survive the round trip, since the copy's parts are
    // separated by lines.
    record.text = "two\nlines\n\nand an empty one";
    ASSERT_TRUE(WriteRecoveryCopy(dir.file("copy"), record, error)) << error;
    const auto back = ReadRecoveryCopy(dir.file("copy"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->storyPath, record.storyPath);
    EXPECT_EQ(back->savedAt, record.savedAt);
    EXPECT_EQ(back->text, record.text);
    EXPECT_EQ(back->encoding, record.encoding);
    EXPECT_EQ(back->editor, record.editor);

    // A copy of an earlier version: no encoding, no editor.
    dir.write("copy", "storvane recovery 1\n/tales/a.vpz\n1700000000\nold\ntext");
    // Everything after the save-time line, newlines included, is read as the text.
    const auto old = ReadRecoveryCopy(dir.file("copy"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->storyPath, "/tales/a.vpz");
    EXPECT_EQ(old->text, "old\ntext");
    EXPECT_EQ(old->encoding, "");
    EXPECT_EQ(old->editor, "");

    // Each of these is rejected: empty, a foreign header, a missing or non-numeric save time, a
    // missing story or saved line, no blank line before the text, or an unknown version.
    for (const char *damaged : { "", "other file\n", "storvane recovery 1\npath\n",
             "storvane recovery 1\npath\nsoon\ntext", "storvane recovery 2\nstory=a\nsaved=1\n",
             "storvane recovery 2\nstory=a\n\ntext", "storvane recovery 2\nsaved=1\n\ntext",
             "storvane recovery 2\nstory=a\nsaved=soon\n\ntext", "storvane recovery 3\n\ntext" }) {
        dir.write("copy", damaged);
        EXPECT_FALSE(ReadRecoveryCopy(dir.file("copy"))) << damaged;
    }
}

TEST(RecoveryCopy, NamesCarryTheWindowAndTheStory_AndOnlyCopiesAreFound)
{
    TempDir dir;
    const std::string app = dir.path();
    // The window id and the story's file name go into the copy's name. Each space and parenthesis
    // becomes an underscore and the dot is kept, so My story (2).vpz becomes My_story__2_.vpz.
    EXPECT_EQ(RecoveryCopyPath(app, "/tales/My story (2).vpz", "ab12"),
        app + "recovery-ab12-My_story__2_.vpz.vpr");
    // With no story, the name carries the window id alone.
    EXPECT_EQ(RecoveryCopyPath(app, "", "ab12"), app + "recovery-ab12.vpr");
    EXPECT_NE(NewRecoveryId(), NewRecoveryId());

    RecoveryRecord record { "", 1700000000, "text", "", "" };
    std::string error;
    // Only recovery.vpr and recovery-*.vpr files count. Another suffix, another prefix, a hidden
    // temporary name and a folder matching the pattern are all skipped.
    for (const char *name : { "recovery-ab12.vpr", "recovery.vpr", "recovery-x.txt", "other.vpr",
             ".recovery-ab12.vpr.XXXXXX" })
        ASSERT_TRUE(WriteRecoveryCopy(app + name, record, error)) << error;
    std::filesystem::create_directories(app + "recovery-folder.vpr");
    EXPECT_THAT(copyPaths(app),
        ::testing::UnorderedElementsAre(app + "recovery-ab12.vpr", app + "recovery.vpr"));
}

TEST(RecoveryCopy, EditorRunning_TellsARunningEditorFromOneThatEnded)
{
    EXPECT_TRUE(EditorRunning(ThisEditor()));
    // The child waits in pause() until it is killed, giving a live process with a known id.
    const pid_t other = ::fork();
    if (other == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(other, 0);
    // EditorId builds the three-field id for that process.
    const std::string editor = EditorId(long(other));
    ASSERT_FALSE(editor.empty());
    EXPECT_TRUE(EditorRunning(editor));
    // The same process id with another start time: a later process given the id again.
    std::istringstream fields(editor);
    std::string boot, pid, started;
    fields >> boot >> pid >> started;
    // Appending a 1 changes only the start time, and that alone makes the id read as ended.
    EXPECT_FALSE(EditorRunning(boot + " " + pid + " " + started + "1"));
    // A different boot field alone is also enough.
    EXPECT_FALSE(EditorRunning("another-boot " + pid + " " + started));

    // Killed, and not yet waited for by its parent: a zombie is no running editor.
    ::kill(other, SIGKILL);
    siginfo_t info {};
    // WNOWAIT reports the exit without reaping, so the child stays a zombie for the next check.
    ASSERT_EQ(::waitid(P_PID, id_t(other), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(EditorRunning(editor));
    ::waitpid(other, nullptr, 0);
    // After waitpid reaps it, the id still reads as ended.
    EXPECT_FALSE(EditorRunning(editor));
    // Ids that cannot be parsed count as not running.
    for (const char *unknown : { "", "garbage", "- 0 -" })
        EXPECT_FALSE(EditorRunning(unknown)) << unknown;
}
