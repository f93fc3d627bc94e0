#pragma once

#include "app/videorender.h"
#include "slots/characterhub.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QComboBox;
class QLineEdit;
class QProgressDialog;
class QSpinBox;
class QTimer;

namespace storvane {

/** What File, Export Video asks, as the settings file keeps it between sessions. */
struct VideoExportChoices
{
    /** The file written last; only its format is proposed again, for the story exported. */
    QString output;
    int width = 1280;
    int height = 720;
    int fps = 30;
    /** A colour, an image file or "transparent"; empty: the keying green. */
    QString background;

    static VideoExportChoices load(const QString &settingsFile);
    void save(const QString &settingsFile) const;
    VideoOptions options() const;
};

/**
 * The video file Export Video proposes for storyFile: the story's folder and
 * base name with the extension of the format written last (lastOutput), or
 * .mp4 when that was none of the formats.
 */
QString ProposedVideoFile(const QString &storyFile, const QString &lastOutput);

/**
 * The small dialog of File, Export Video: the file, picture size and rate,
 * background. Export asks before an existing file is replaced; No leaves the
 * dialog open for another name.
 */
class VideoExportDialog : public QDialog
{
    Q_OBJECT
public:
    /** Asked with the file's name before it is replaced; true replaces it. */
    using ReplaceQuestion = std::function<bool(const QString &file)>;

    VideoExportDialog(const VideoExportChoices &choices, QWidget *parent = nullptr);
    VideoExportChoices choices() const;
    /** In place of the message box that asks before a file is replaced (for the tests). */
    void setReplaceQuestion(ReplaceQuestion ask) { m_mayReplace = std::move(ask); }

    void accept() override;

private:
    ReplaceQuestion m_mayReplace;
    QLineEdit *m_output;
    QComboBox *m_size;
    QSpinBox *m_fps;
    QLineEdit *m_background;
};

/**
 * One rendering of File, Export Video, on a thread of its own, shown in a
 * progress dialog that leaves the editor usable: the share done, the time
 * left and Cancel, which leaves no file. Ends with a message of how it
 * went; the job then deletes itself.
 */
class VideoExportJob : public QObject
{
    Q_OBJECT
public:
    VideoExportJob(QWidget *parent, std::string storyPath, std::string outPath,
        VideoOptions options, Paths paths);
    ~VideoExportJob() override;
    void start();
    /** As the progress dialog's Cancel: the rendering stops and leaves no file. */
    void cancel() { m_cancel = true; }

    /** Called with the exit status and the messages when the rendering has ended. */
    std::function<void(int status, const QString &messages)> finished;

private:
    void poll();

    QWidget *m_parent;
    std::string m_story;
    std::string m_out;
    VideoOptions m_options;
    Paths m_paths;
    QProgressDialog *m_progress = nullptr;
    QTimer *m_timer = nullptr;
    std::thread m_thread;
    std::atomic<int64_t> m_storyMs { 0 };
    std::atomic<int64_t> m_totalMs { 0 };
    std::atomic<bool> m_cancel { false };
    std::atomic<bool> m_done { false };
    int m_status = 0;
    std::string m_messages;
    int64_t m_startedMs = 0;
};

/**
 * File, Export Video: asks the choices (remembered in settingsFile; the
 * file proposed is named after the story), then renders the story file
 * storyFile in the background. A story never saved, or changed since, is
 * exported as it was last saved, and the user is told.
 */
void ExportVideo(QWidget *parent, const QString &storyFile, bool modified, const Paths &paths,
    const QString &settingsFile);

} // namespace storvane
