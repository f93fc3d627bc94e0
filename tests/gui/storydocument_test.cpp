/*
 * Covers StoryDocument: loading detects the file's encoding and saving writes the text back in it,
 * the modified flag, a five-entry recent list kept in the settings file, error reporting through a
 * signal, and the name and folder offered for saving. The fixture gives each test its own
 * temporary folder and settings file, records every errorOccurred message and recentListChanged
 * signal, and hands the document a callback that keeps the shown text and counts how often it is
 * called.
 */
#include "app/inifile.h"
#include "app/storydocument.h"
#include "enginefixture.h"
#include "qstringprint.h"

#include <filesystem>

using namespace storvane;
using namespace storvane::testing;

namespace {

QString q(const std::string &path)
{
    return QString::fromStdString(path);
}

/** A document over its own settings file, recording what it shows and reports. */
class StoryDocumentTest : public ::testing::Test
{
protected:
    // Connected before any test runs, so every error and every change to the recent list is
    // recorded.
    StoryDocumentTest()
    {
        QObject::connect(&document, &StoryDocument::errorOccurred,
            [this](const std::string &message) { errors.push_back(message); });
        QObject::connect(
            &document, &StoryDocument::recentListChanged, [this] { ++recentListChanges; });
    }

    // The document calls the returned function with the loaded text; showCount lets a test check
    // that a failed read showed nothing.
    StoryDocument::ShowText show()
    {
        return [this](const QString &text) {
            shown = text;
            ++showCount;
        };
    }
    /** Writes a story file and returns its path. */
    QString story(const std::string &name, const std::string &bytes)
    {
        m_dir.write(name, bytes);
        return q(m_dir.file(name));
    }
    std::string bytesOf(const QString &path)
    {
        // The error text is discarded; tests compare only the raw bytes read.
        std::string data, error;
        ReadWholeFile(path.toStdString(), data, error);
        return data;
    }

    // Declared before document so it is constructed first, because document's initialiser uses
    // m_dir's path.
    TempDir m_dir;
    StoryDocument document { q(m_dir.file("Storvane.ini")) };
    QString shown;
    int showCount = 0;
    std::vector<std::string> errors;
    int recentListChanges = 0;
};

TEST_F(StoryDocumentTest, Load_TakesTheFilesEncoding_AndSaveWritesTextBackInIt)
{
    struct Row
    {
        const char *name;
        std::string bytes;
        QString text;
        StoryEncoding encoding;
    };
    const Row rows[] = {
        { "UTF-8",
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac\r\nline",
            "Grüße €\nline", StoryEncoding::Utf8 },
        { "Windows-1252",
            "Gr\xfc\xdf"
            "e \x80\r\nline",
            "Grüße €\nline", StoryEncoding::Windows1252 },
        { "plain ASCII", "one\r\ntwo", "one\ntwo", StoryEncoding::Utf8 },
        { "UTF-16 LE", std::string("\xFF\xFEG\0\xFC\0\xAC\x20\r\0\n\0x\0", 14), "Gü€\nx",
            StoryEncoding::Utf16LE },
        { "UTF-16 BE", std::string("\xFE\xFF\0G\0\xFC\x20\xAC\0\r\0\n\0x", 14), "Gü€\nx",
            StoryEncoding::Utf16BE },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // On load, "\r\n" line breaks reach the shown text as "\n".
        ASSERT_TRUE(document.load(story("in.txt", row.bytes), show()));
        EXPECT_EQ(shown, row.text);
        EXPECT_EQ(document.encoding(), row.encoding);

        // Saving the shown text back must reproduce the input exactly, line breaks included, and
        // keep the detected encoding.
        ASSERT_TRUE(document.save(q(m_dir.file("out.vpz")), shown));
        EXPECT_EQ(bytesOf(q(m_dir.file("out.vpz"))), row.bytes);
        EXPECT_EQ(document.encoding(), row.encoding);
    }
    EXPECT_TRUE(errors.empty());

    // A character the old code page cannot hold turns the story into UTF-8.
    ASSERT_TRUE(document.load(story("old.txt", "caf\xe9"), show()));
    // The added character does not fit the encoding found on load.
    ASSERT_TRUE(document.save(q(m_dir.file("out.vpz")), shown + "ł"));
    EXPECT_EQ(bytesOf(q(m_dir.file("out.vpz"))), "caf\xc3\xa9\xc5\x82");
    // The switch to UTF-8 sticks, so later saves also use UTF-8.
    EXPECT_EQ(document.encoding(), StoryEncoding::Utf8);
}

TEST_F(StoryDocumentTest, ModifiedFlag_IsClearedByALoadAndASave_ButNotByAFailedSave)
{
    EXPECT_FALSE(document.isModified());
    document.setModified(true);
    // A successful open clears a flag that was set before it.
    ASSERT_TRUE(document.open(story("a.vpz", "a"), show()));
    EXPECT_FALSE(document.isModified());

    document.setModified(true);
    // A folder named folder.vpz makes the save fail.
    std::filesystem::create_directories(m_dir.file("folder.vpz"));
    EXPECT_FALSE(document.save(q(m_dir.file("folder.vpz")), "text"));
    EXPECT_TRUE(document.isModified());
    // story() rewrites a.vpz with the same bytes and returns its path, so it is used here only as
    // the expected name.
    EXPECT_EQ(document.fileName(), story("a.vpz", "a")) << "a failed save renames nothing";
    // Only the opened file is in the recent list; the failed save added nothing.
    EXPECT_EQ(document.recentPath(0), document.fileName());
    EXPECT_EQ(document.recentPath(1), "");

    EXPECT_TRUE(document.save(q(m_dir.file("b.vpz")), "text"));
    EXPECT_FALSE(document.isModified());
}

TEST_F(StoryDocumentTest, RecentList_KeepsTheFiveLatestNewestFirst_InTheSettingsFile)
{
    std::vector<QString> files;
    for (const char *name : { "a.vpz", "b.vpz", "c.vpz", "d.vpz", "e.vpz", "f.vpz" }) {
        files.push_back(story(std::string("tales/") + name, name));
        // Six files are opened for five places, so the first, a.vpz, falls off.
        document.open(files.back(), show());
    }
    const std::array<QString, 5> newestFirst { files[5], files[4], files[3], files[2], files[1] };
    EXPECT_EQ(document.recentPaths(), newestFirst);
    EXPECT_EQ(document.recentPath(5), "");
    // openFolder is the folder of the last file opened, with a trailing slash.
    EXPECT_EQ(document.openFolder(), q(m_dir.path() + "tales/"));
    // At least one change signal for each of the six opens.
    EXPECT_GE(recentListChanges, 6);

    // Opening the fourth moves it to the top; those above it move down one
    // place and the fifth place is emptied.
    document.open(files[2], show());
    const std::array<QString, 5> reordered { files[2], files[5], files[4], files[3], "" };
    EXPECT_EQ(document.recentPaths(), reordered);

    // Saving puts the saved name at the top; a path with a line break is left out.
    document.save(q(m_dir.file("saved.vpz")), "text");
    // A path containing a line break is not added, so saved.vpz stays first and files[2] second.
    document.addRecent(q(m_dir.file("two\nlines.vpz")));
    EXPECT_EQ(document.recentPath(0), q(m_dir.file("saved.vpz")));
    EXPECT_EQ(document.recentPath(1), files[2]);

    // The settings file holds the list: another document reads it back.
    StoryDocument again(document.settingsFile());
    // The second document reads the list from the same settings file.
    again.readRecentList();
    EXPECT_EQ(again.recentPaths(), document.recentPaths());
    // The open folder is taken from the newest entry, saved.vpz, which is in m_dir itself.
    EXPECT_EQ(again.openFolder(), q(m_dir.path()));
    IniFile ini;
    std::string error;
    ASSERT_TRUE(ini.load(m_dir.file("Storvane.ini"), error));
    // In the file, the newest entry is stored under key file1 of [Recent].
    EXPECT_EQ(ini.value("Recent", "file1"), m_dir.file("saved.vpz"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(StoryDocumentTest, ASettingsFileThatCannotBeWritten_IsReported)
{
    // A folder where the settings file should be makes writing it fail.
    std::filesystem::create_directories(m_dir.file("Storvane.ini"));
    // The open still succeeds; only storing the list fails, and it is reported once.
    EXPECT_TRUE(document.open(story("a.vpz", "a"), show()));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("Could not store the recent-file list"));
    // The in-memory list stays empty when it could not be stored.
    EXPECT_EQ(document.recentPath(0), "");
}

TEST_F(StoryDocumentTest, FailedLoad_IsReported_AndLeavesTheDocumentAsItWas)
{
    const QString current = story("current.vpz", "caf\xe9");
    std::filesystem::create_directories(m_dir.file("folder.vpz"));
    // An empty file is then extended to one byte over the largest story the editor accepts.
    const QString tooLarge = story("huge.vpz", "");
    std::filesystem::resize_file(m_dir.file("huge.vpz"), StoryDocument::kMaxStoryBytes + 1);
    struct Row
    {
        const char *name;
        QString path;
        const char *reason;
    };
    const Row rows[] = {
        { "missing", q(m_dir.file("gone.vpz")), "gone.vpz" },
        { "a folder", q(m_dir.file("folder.vpz")), "folder.vpz" },
        { "too large", tooLarge, "too large for the editor" },
    };
    // Each failure is tried through open and through load, and each must leave the document the
    // same.
    for (const bool asCurrent : { false, true }) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (asCurrent ? ", opened" : ", loaded"));
            // Every row starts from current.vpz opened and marked modified, with counters and
            // errors reset.
            ASSERT_TRUE(document.open(current, show()));
            document.setModified(true);
            showCount = 0;
            errors.clear();

            const bool read
                = asCurrent ? document.open(row.path, show()) : document.load(row.path, show());
            EXPECT_FALSE(read);
            EXPECT_EQ(showCount, 0);
            // The encoding found for current.vpz is kept after the failed read.
            EXPECT_EQ(document.encoding(), StoryEncoding::Windows1252);
            EXPECT_TRUE(document.isModified());
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_THAT(errors[0], ::testing::HasSubstr("Could not open"));
            EXPECT_THAT(errors[0], ::testing::HasSubstr(row.reason));
            // A refused file never becomes the current one, so a later save
            // cannot write the previous story over it, nor a recent one.
            EXPECT_EQ(document.fileName(), current);
            EXPECT_EQ(document.recentPath(0), current);
            EXPECT_EQ(document.recentPath(1), "");
        }
    }
}

TEST_F(StoryDocumentTest, SaveProposesTheCurrentFileAsVpz_InItsFolder)
{
    ASSERT_TRUE(document.open(story("recent/old.vpz", "x"), show()));
    struct Row
    {
        const char *name;
        QString current;
        QString proposed;
        QString folder;
    };
    // .txt becomes .vpz, .VPZ in capitals is kept, a name without an extension gets .vpz while the
    // dot in its folder is ignored, and a trailing dot is replaced.
    const Row rows[] = {
        { "text file", story("notes/a.txt", "x"), q(m_dir.file("notes/a.vpz")),
            q(m_dir.path() + "notes") },
        { "story file in capitals", story("b.VPZ", "x"), q(m_dir.file("b.VPZ")),
            q(m_dir.path()).chopped(1) },
        { "no extension, dotted folder", story("my.dir/story", "x"),
            q(m_dir.file("my.dir/story.vpz")), q(m_dir.path() + "my.dir") },
        { "trailing dot", story("c.", "x"), q(m_dir.file("c.vpz")), q(m_dir.path()).chopped(1) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(document.open(row.current, show()));
        EXPECT_EQ(document.proposedName(), row.proposed);
        EXPECT_EQ(document.saveFolder(), row.folder);
    }

    // Nothing opened yet: the bare extension, in the folder of the most recent file.
    StoryDocument fresh(document.settingsFile());
    fresh.readRecentList();
    EXPECT_EQ(fresh.proposedName(), ".vpz");
    // The newest entry is c., whose folder is m_dir.
    EXPECT_EQ(fresh.saveFolder(), q(m_dir.path()));
}

} // namespace
