/*
 * Tests the app's video export: its remembered choices, the file name it proposes, the dialog's
 * question before replacing a file, and a background job that either renders or is cancelled. Each
 * test works in a temporary folder whose app settings are kept apart. The run helper starts a
 * VideoExportJob on the speech story and processes Qt events until the job's finished callback
 * reports a status and messages.
 */
#include "app/videoexport.h"
#include "common/files.h"
#include "qtapp.h"
#include "tempdir.h"
#include "videodecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <filesystem>
#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

const std::string kData = std::string(STORVANE_TEST_DATA) + "/video/";
const std::string kCharacters = std::string(STORVANE_TEST_DATA) + "/../../data/characters/";

class VideoExportTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureApplication(); }

    // Settings go to an app folder inside the temporary folder, and characters are also looked for
    // in the repository's data folder.
    Paths paths() const
    {
        Paths p;
        p.appDir = m_dir.path() + "app/";
        std::filesystem::create_directories(p.appDir);
        p.charactersDir = m_dir.path() + "characters/";
        p.extraCharacterDirs = { kCharacters };
        return p;
    }

    /** Runs a job to its end, pressing Cancel at once when cancel is set. */
    int run(const std::string &out, QString &messages, bool cancel)
    {
        VideoOptions options;
        options.width = 320;
        options.height = 180;
        options.fps = 10;
        auto *job = new VideoExportJob(nullptr, kData + "speech.vpz", out, options, paths());
        bool ended = false;
        // Stays -1 when the job has not reported within the wait.
        int status = -1;
        job->finished = [&](int s, const QString &m) {
            ended = true;
            status = s;
            messages = m;
        };
        job->start();
        // Cancel is pressed right after start, before any events have been processed.
        if (cancel)
            job->cancel();
        QElapsedTimer timer;
        timer.start();
        // Events are processed in slices of up to 50 ms until finished has run or 60 s have
        // passed.
        while (!ended && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(ended) << "the job never ended";
        return status;
    }

    TempDir m_dir;
};

TEST_F(VideoExportTest, ChoicesAreRememberedInTheSettings)
{
    const QString settings = QString::fromStdString(m_dir.file("settings.ini"));
    VideoExportChoices chosen;
    chosen.output = "/somewhere/story.webm";
    chosen.width = 854;
    chosen.height = 480;
    chosen.fps = 25;
    chosen.background = "transparent";
    // A round trip through an ini file: every field saved must come back unchanged, and a dialog
    // built from the loaded choices must hand them back.
    chosen.save(settings);
    const VideoExportChoices read = VideoExportChoices::load(settings);
    EXPECT_EQ(read.output, chosen.output);
    EXPECT_EQ(read.width, 854);
    EXPECT_EQ(read.height, 480);
    EXPECT_EQ(read.fps, 25);
    EXPECT_EQ(read.background, "transparent");
    // The dialog starts from them and gives them back.
    VideoExportDialog dialog(read);
    const VideoExportChoices shown = dialog.choices();
    EXPECT_EQ(shown.output, chosen.output);
    EXPECT_EQ(shown.width, 854);
    EXPECT_EQ(shown.fps, 25);
    EXPECT_EQ(shown.background, "transparent");
}

// The file proposed is named after the story being exported, never the file written last for
// another story; only the format chosen last is kept.
TEST_F(VideoExportTest, ProposesTheStorysNameInTheFormatChosenLast)
{
    // Each row is story, last file written and expected proposal. Folder and name come from the
    // story with only its last extension replaced, so "the story.v2.txt" becomes "the
    // story.v2.mp4". The extension comes from the last file, lowercased (.MOV gives .mov), and mp4
    // is used when the last file is empty or .avi.
    const struct
    {
        const char *story, *last, *proposed;
    } rows[] = {
        { "/tales/two.vpz", "/films/one.webm", "/tales/two.webm" },
        { "/tales/two.vpz", "/films/one.MOV", "/tales/two.mov" },
        { "/tales/two.vpz", "", "/tales/two.mp4" },
        { "/tales/two.vpz", "/films/one.avi", "/tales/two.mp4" },
        { "/my.tales/the story.v2.txt", "/films/one.mp4", "/my.tales/the story.v2.mp4" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(ProposedVideoFile(row.story, row.last), row.proposed) << row.story << row.last;
}

// Export asks before an existing file is replaced; No keeps the dialog open for another name.
TEST_F(VideoExportTest, ExportAsksBeforeReplacingAFile)
{
    m_dir.write("there.mp4", "an earlier video");
    // A folder with a video's name must not count as a file to replace.
    std::filesystem::create_directories(m_dir.file("folder.mp4"));
    struct Row
    {
        const char *file;
        bool answer;
        bool asked;
        bool accepted;
    };
    // Each row is file, answer given, whether asked and whether accepted. No on an existing file
    // leaves the dialog rejected and visible, while a new name or a folder is accepted without a
    // question.
    for (const Row row :
        { Row { "there.mp4", false, true, false }, Row { "there.mp4", true, true, true },
            Row { "new.mp4", false, false, true }, Row { "folder.mp4", false, false, true } }) {
        SCOPED_TRACE(std::string(row.file) + (row.answer ? ", yes" : ", no"));
        VideoExportChoices choices;
        choices.output = QString::fromStdString(m_dir.file(row.file));
        VideoExportDialog dialog(choices);
        QStringList asked;
        dialog.setReplaceQuestion([&](const QString &file) {
            asked << file;
            return row.answer;
        });
        dialog.show();
        dialog.accept();
        EXPECT_EQ(asked, row.asked ? QStringList { choices.output } : QStringList {});
        EXPECT_EQ(dialog.result() == QDialog::Accepted, row.accepted);
        EXPECT_EQ(dialog.isVisible(), !row.accepted);
    }
    std::string kept, error;
    ReadWholeFile(m_dir.file("there.mp4"), kept, error);
    EXPECT_EQ(kept, "an earlier video") << "asking writes nothing";
}

TEST_F(VideoExportTest, RendersInTheBackgroundToAPlayableFile)
{
    const std::string out = m_dir.file("story.mp4");
    QString messages;
    ASSERT_EQ(run(out, messages, false), 0) << messages.toStdString();
    const DecodedVideo video = DecodeVideo(out);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_GT(video.pictureSeconds(), 2.0);
}

TEST_F(VideoExportTest, CancelLeavesNoFile)
{
    const std::string out = m_dir.file("story.mp4");
    QString messages;
    EXPECT_EQ(run(out, messages, true), 1);
    EXPECT_NE(messages.toStdString().find("cancelled"), std::string::npos)
        << messages.toStdString();
    std::vector<std::string> left;
    // The app folder made by paths() is expected, and anything else would be left over by the
    // cancelled job.
    for (const auto &entry : std::filesystem::directory_iterator(m_dir.path()))
        if (entry.path().filename() != "app")
            left.push_back(entry.path().filename().string());
    // The streamed message, and so left.front(), is evaluated only when the check fails, that is
    // when the list is not empty.
    EXPECT_TRUE(left.empty()) << left.front();
}

} // namespace
