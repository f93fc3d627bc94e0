// The editor and the user's files: saving through links, read-only stories, refused opens, and
// settings files too large (or too strange) to use.
#include "guifixture.h"

#include "app/editorapp.h"
#include "app/helpwindow.h"
#include "app/recentfiles.h"
#include "dialogs/animationform.h"
#include "slots/slotfile.h"

#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace storvane;
using namespace storvane::testing;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Turns a std::string path into the QString the form and dialogs take and return.
QString q(const std::string &path)
{
    return QString::fromStdString(path);
}

/** A file of the given size that takes no room on the disk, as "truncate -s" makes. */
void sparseFile(const std::string &path, uintmax_t size)
{
    // std::ofstream does not create folders, so the parents are made first for paths like appFile
    // ones.
    fs::create_directories(fs::path(path).parent_path());
    // One byte is written so the file exists, since resize_file only extends an existing file; the
    // rest becomes a hole.
    std::ofstream(path, std::ios::binary) << "x";
    fs::resize_file(path, size);
}

mode_t modeOf(const std::string &path)
{
    // Zero-initialised so that if stat fails the mode reads as 0 and the comparisons fail rather
    // than compare garbage.
    struct stat info = {};
    ::stat(path.c_str(), &info);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a regular file made 0640 compares equal to 0640.
    return info.st_mode & 07777;
}

TEST_F(StoryFormTest, SaveThroughALink_UpdatesTheStoryItPointsTo_AndKeepsTheLinkAndPermissions)
{
    m_dir.write("stories/tale.vpz", "old text");
    ::chmod(m_dir.file("stories/tale.vpz").c_str(), 0640);
    // The link target is relative, so it resolves against the link's own folder: tale.vpz in m_dir
    // points at m_dir/stories/tale.vpz.
    fs::create_symlink("stories/tale.vpz", m_dir.file("tale.vpz"));
    ASSERT_TRUE(form->OpenStory(q(m_dir.file("tale.vpz"))));
    memo().setPlainText("new text");
    // Queues the path the save dialog will return: the link's own name, so the save has to follow
    // the link rather than replace it.
    dialogs.answer(q(m_dir.file("tale.vpz")));
    form->SaveFile1Click();

    EXPECT_TRUE(fs::is_symlink(m_dir.file("tale.vpz")));
    EXPECT_EQ(readFile(m_dir.file("stories/tale.vpz")), "new text");
    EXPECT_EQ(modeOf(m_dir.file("stories/tale.vpz")), 0640u);
    EXPECT_FALSE(form->StoryModified());
    // Exactly one entry in stories/ means only the story is there and nothing else was written
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.file("stories")), {}), 1)
        << "no temporary file left beside the story";
}

TEST_F(StoryFormTest, SaveOverAReadOnlyStory_AsksFirst_ReplaceOtherNameOrCancel)
{
    struct Row
    {
        const char *what;
        PromptAnswer answer;
        const char *otherName; // the second save dialog's answer ("" cancels it; nullptr: none)
        std::string storyAfter;
        const char *savedAs; // where the text went (nullptr: nowhere)
    };
    const Row rows[] = {
        { "cancel", PromptAnswer::Cancel, nullptr, "old text", nullptr },
        { "another name", PromptAnswer::No, "copy.vpz", "old text", "copy.vpz" },
        { "another name, then cancel", PromptAnswer::No, "", "old text", nullptr },
        { "replace it", PromptAnswer::Yes, nullptr, "new text", "locked.vpz" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from the same state: no copy.vpz and a fresh 0444 locked.vpz holding
        // "old text".
        fs::remove(m_dir.file("locked.vpz"));
        fs::remove(m_dir.file("copy.vpz"));
        m_dir.write("locked.vpz", "old text");
        ::chmod(m_dir.file("locked.vpz").c_str(), 0444);
        ASSERT_TRUE(form->OpenStory(q(m_dir.file("locked.vpz"))));
        memo().setPlainText("new text");
        // Counted before saving so the check below sees exactly the prompts this row caused.
        const size_t asked = sim.prompts.messages().size();

        dialogs.answer(q(m_dir.file("locked.vpz")));
        // A second dialog answer is queued only for rows that choose another name; an empty
        // QString stands for cancelling that dialog.
        if (row.otherName)
            dialogs.answer(*row.otherName ? q(m_dir.file(row.otherName)) : QString());
        sim.prompts.queueAnswer(row.answer);
        form->SaveFile1Click();

        ASSERT_EQ(sim.prompts.messages().size(), asked + 1) << "one question";
        EXPECT_THAT(sim.prompts.messages().back(), HasSubstr("locked.vpz"));
        EXPECT_THAT(sim.prompts.messages().back(), HasSubstr("read-only"));
        // Every queued answer must be used up, so the second save dialog appeared exactly when the
        // row chose another name.
        EXPECT_TRUE(dialogs.answers.empty()) << "the second dialog came when asked for";
        EXPECT_EQ(readFile(m_dir.file("locked.vpz")), row.storyAfter);
        // Even after "replace it" the file keeps mode 0444: its text changes but its permissions
        // do not.
        EXPECT_EQ(modeOf(m_dir.file("locked.vpz")), 0444u) << "still read-only";
        if (row.savedAs) {
            EXPECT_EQ(readFile(m_dir.file(row.savedAs)), "new text");
            EXPECT_FALSE(form->StoryModified());
            EXPECT_EQ(form->currentFile(), q(m_dir.file(row.savedAs)));
        } else {
            // Nothing was saved, so the edit stays unsaved and locked.vpz stays the current file.
            EXPECT_FALSE(fs::exists(m_dir.file("copy.vpz")));
            EXPECT_TRUE(form->StoryModified());
            EXPECT_EQ(form->currentFile(), q(m_dir.file("locked.vpz")));
        }
    }
}

TEST_F(StoryFormTest, ARefusedOpen_LeavesTheStoryItsNameAndFolder_SoSaveWritesWhereItCameFrom)
{
    struct Row
    {
        const char *what;
        std::function<void(const std::string &)> make;
    };
    // Each row makes other/b.vpz something the editor refuses: a sparse 100 MB file, a link to an
    // endless device, a named pipe, or nothing at all.
    const Row rows[] = {
        { "100 MB story", [](const std::string &file) { sparseFile(file, 100u * 1024 * 1024); } },
        { "link to /dev/zero",
            [](const std::string &file) { fs::create_symlink("/dev/zero", file); } },
        { "named pipe", [](const std::string &file) { ::mkfifo(file.c_str(), 0600); } },
        { "missing", [](const std::string &) {} },
    };
    m_dir.write("mine/a.vpz", "A's text");
    fs::create_directories(m_dir.file("other"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        dialogs.answer(q(m_dir.file("mine/a.vpz")));
        form->LoadFile1Click();
        ASSERT_EQ(text(), "A's text");
        // appendPlainText starts a new block, so the text becomes "A's text\nand more".
        memo().appendPlainText("and more");

        const std::string b = m_dir.file("other/b.vpz");
        // fs::remove deletes a link itself without following it, so the previous row's link to
        // /dev/zero goes and /dev/zero stays.
        fs::remove(b);
        row.make(b);
        // symlink_status does not follow links, so it records the kind of b itself for the check
        // after saving.
        const auto kind = fs::symlink_status(b).type();
        dialogs.answer(q(b));
        form->LoadFile1Click();
        EXPECT_EQ(text(), "A's text\nand more");
        EXPECT_EQ(form->currentFile(), q(m_dir.file("mine/a.vpz")));
        // The story folder still ends in "mine/", the folder of the story that was kept.
        EXPECT_EQ(hub().StoryFolder, m_dir.path() + "mine/");
        EXPECT_THAT(sim.prompts.messages().back(), HasSubstr("b.vpz"));

        // No answer is queued, so the save dialog is cancelled and only records the name it
        // offered.
        form->SaveFile1Click(); // cancelled: it shows the name it proposes
        EXPECT_EQ(dialogs.lastProposed, q(m_dir.file("mine/a.vpz")));
        dialogs.answer(dialogs.lastProposed);
        form->SaveFile1Click();
        // On disk the line break is written as "\r\n", though the editor holds "\n".
        EXPECT_EQ(readFile(m_dir.file("mine/a.vpz")), "A's text\r\nand more");
        EXPECT_EQ(fs::symlink_status(b).type(), kind) << "the refused file is untouched";
        // Only the sparse-file row leaves a regular file, whose size must be unchanged.
        if (fs::is_regular_file(fs::symlink_status(b))) {
            EXPECT_EQ(fs::file_size(b), 100u * 1024 * 1024);
        }
        // Restores a.vpz so that the next row loads the same text.
        m_dir.write("mine/a.vpz", "A's text");
    }
}

TEST_F(StoryFormTest, SettingsFilesTooLargeOrNoFiles_AreNamedOnce_AndTheDefaultsServe)
{
    const Paths &paths = hub().paths();
    // Each file is made far beyond the limit its message names, for example 137 MB against 4 MB
    // for Storvane.ini.
    sparseFile(appFile("Storvane.ini"), 137u * 1024 * 1024);
    sparseFile(SlotFileName(paths), 200u * 1024 * 1024);
    sparseFile(appFile("animations.txt"), 191u * 1024 * 1024);
    m_dir.write("shipped/animations.txt", "Wave\nGreet\n");
    // The picker is given two lists in order; the first is too large, so the second one is used.
    TAnimationForm picker(
        engine(), *form, { appFile("animations.txt"), m_dir.file("shipped/animations.txt") });

    // The shipped file lists Wave first, but the names are expected in alphabetical order.
    EXPECT_EQ(picker.Names(), QStringList({ "Greet", "Wave" })) << "the shipped list stands in";
    const std::string problems = SettingsFileProblems(paths, picker);
    for (const char *expected : { "Storvane.ini is too large (over 4 MB)",
             "storvane.vpf is too large (over 4 MB)", "animations.txt is too large (over 1 MB)" })
        EXPECT_THAT(problems, HasSubstr(expected));
    // With the slot file refused, slot 0 gets exactly the default options.
    EXPECT_EQ(GetSlotOptions(paths, 0), DefaultSlotOptions(paths));
    TStoryForm fresh(engine(), dialogs);
    // A new form reads the refused Storvane.ini as empty, so its recent list starts empty.
    EXPECT_TRUE(fresh.recentPath(0).isEmpty());

    // Asking for the short list again names the file in a message.
    picker.ShortAnimationList1Click();
    EXPECT_THAT(sim.prompts.messages().back(), HasSubstr("animations.txt is too large"));

    // Once the oversized files are gone, missing settings files are not reported as problems.
    fs::remove(appFile("Storvane.ini"));
    fs::remove(SlotFileName(paths));
    fs::remove(appFile("animations.txt"));
    TAnimationForm healthy(engine(), *form, { appFile("animations.txt") });
    EXPECT_EQ(SettingsFileProblems(paths, healthy), "");
}

TEST(HelpPages, APageThatIsALinkToAnEndlessDevice_ShowsAMessageInstead)
{
    EnsureApplication();
    TempDir dir;
    dir.write("help/hpad30.html", "<p>Character options</p>");
    // hpad130 is a link to /dev/zero, a device that never ends; hpad30 is an ordinary page.
    fs::create_symlink("/dev/zero", dir.file("help/hpad130.html"));
    HelpWindow help(q(dir.file("help")));
    help.showTopic("hpad130");
    // On failure, the browser's actual text is printed.
    EXPECT_TRUE(help.browser()->toPlainText().contains("not a regular file"))
        << help.browser()->toPlainText().toStdString();
    help.showTopic("hpad30");
    // A refused page does not stop the next topic from showing normally.
    EXPECT_EQ(help.browser()->toPlainText(), "Character options");
}

} // namespace
