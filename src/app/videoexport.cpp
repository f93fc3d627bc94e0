/*
 * Runs File, Export Video from the editor. ExportVideo loads the remembered choices from the
 * settings file's Video section, proposes a file named after the story and asks the choices in
 * VideoExportDialog. It then checks them with the same parser as the command line, saves them and
 * starts a VideoExportJob. The job renders on a std::thread, while a 200 ms QTimer on the GUI
 * thread reads the worker's atomics to show progress. m_status and m_messages are read only after
 * m_done is set and the thread is joined; the job calls finished and then deletes itself.
 */
#include "app/videoexport.h"

#include "app/inifile.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <sstream>

namespace storvane {

namespace {

constexpr const char *kSection = "Video";

// Converts to the local 8-bit file name encoding, so the std::string paths given to IniFile and
// the renderer name the same file.
std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString sizeText(int width, int height)
{
    // Gives "1280x720", the form that load reads back and that the --size option of
    // ParseVideoOptions expects.
    return QString("%1x%2").arg(width).arg(height);
}

/** "1:05" */
QString clockText(int64_t ms)
{
    // Clamps a negative time to 0 and pads the seconds to two digits: 65000 ms gives s = 65 and
    // "1:05".
    const int64_t s = std::max<int64_t>(0, ms / 1000);
    return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

} // namespace

VideoExportChoices VideoExportChoices::load(const QString &settingsFile)
{
    VideoExportChoices c;
    IniFile ini;
    std::string error;
    // An unreadable settings file leaves every default: 1280x720, 30 pictures a second, no output
    // and no background.
    if (!ini.load(local(settingsFile), error))
        return c;
    c.output = QString::fromStdString(ini.value(kSection, "File"));
    const QStringList size = QString::fromStdString(ini.value(kSection, "Size")).split('x');
    // Each part must be at least 16; text that is not a number becomes 0 and is refused. Clearing
    // the low bit rounds odd sizes down to even: "1281x721" becomes 1280x720. There is no upper
    // bound here; ParseVideoOptions checks that later.
    if (size.size() == 2 && size[0].toInt() >= 16 && size[1].toInt() >= 16) {
        c.width = size[0].toInt() & ~1;
        c.height = size[1].toInt() & ~1;
    }
    const int fps = QString::fromStdString(ini.value(kSection, "Fps")).toInt();
    if (fps >= 1 && fps <= 120)
        c.fps = fps;
    c.background = QString::fromStdString(ini.value(kSection, "Background"));
    return c;
}

void VideoExportChoices::save(const QString &settingsFile) const
{
    IniFile ini;
    std::string error;
    // Loading first keeps the file's other sections when the four keys are written back.
    ini.load(local(settingsFile), error); // a missing file starts empty
    ini.setValue(kSection, "File", output.toStdString());
    ini.setValue(kSection, "Size", sizeText(width, height).toStdString());
    ini.setValue(kSection, "Fps", std::to_string(fps));
    ini.setValue(kSection, "Background", background.toStdString());
    ini.save(local(settingsFile), error); // not remembered is no reason to stop the export
}

// The output file is not part of VideoOptions; the job receives it as a separate path.
VideoOptions VideoExportChoices::options() const
{
    VideoOptions o;
    o.width = width;
    o.height = height;
    o.fps = fps;
    o.background = background.toStdString();
    return o;
}

QString ProposedVideoFile(const QString &storyFile, const QString &lastOutput)
{
    // The format is kept case-insensitively. A lastOutput of "old.WEBM" with the story
    // "/s/tale.story" gives "/s/tale.webm"; an empty or unknown suffix gives .mp4.
    // completeBaseName drops only the last suffix, so "tale.v2.story" gives "tale.v2".
    QString extension = QFileInfo(lastOutput).suffix().toLower();
    if (extension != "mp4" && extension != "webm" && extension != "mov")
        extension = "mp4";
    const QFileInfo story(storyFile);
    return QDir(story.path()).filePath(story.completeBaseName() + "." + extension);
}

VideoExportDialog::VideoExportDialog(const VideoExportChoices &choices, QWidget *parent)
    : QDialog(parent)
    , m_output(new QLineEdit(choices.output))
    , m_size(new QComboBox)
    , m_fps(new QSpinBox)
    , m_background(new QLineEdit(choices.background))
{
    setWindowTitle("Export Video");
    // The default question answers No unless Yes is pressed; setReplaceQuestion can put another in
    // its place.
    m_mayReplace = [this](const QString &file) {
        return QMessageBox::question(this, "Export Video",
                   QString("\"%1\" already exists.\nReplace it?").arg(file),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
    auto *browse = new QPushButton("&Browse…");
    connect(browse, &QPushButton::clicked, this, [this] {
        // Export asks before a file is replaced, whether it was typed or chosen here.
        const QString chosen = QFileDialog::getSaveFileName(this, "Export Video", m_output->text(),
            "Videos (*.mp4 *.webm *.mov);;MP4 (*.mp4);;WebM (*.webm);;QuickTime (*.mov)", nullptr,
            QFileDialog::DontConfirmOverwrite);
        if (!chosen.isEmpty())
            m_output->setText(chosen);
    });
    auto *file = new QHBoxLayout;
    file->addWidget(m_output, 1);
    file->addWidget(browse);
    // The size is editable so any WxH can be typed; setCurrentText shows a remembered size even
    // when it is not in the list.
    m_size->setEditable(true);
    for (const char *size : { "1280x720", "1920x1080", "854x480", "640x360" })
        m_size->addItem(size);
    m_size->setCurrentText(sizeText(choices.width, choices.height));
    m_fps->setRange(1, 120);
    m_fps->setValue(choices.fps);
    m_background->setPlaceholderText("keying green, #RRGGBB, a picture file or transparent");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("&Export");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout(this);
    // A label of its own: the field is a row of two widgets, and the shortcut goes to the name.
    auto *fileLabel = new QLabel("&File (.mp4, .webm, .mov):");
    fileLabel->setBuddy(m_output);
    form->addRow(fileLabel, file);
    form->addRow("&Size:", m_size);
    form->addRow("&Pictures a second:", m_fps);
    form->addRow("&Background:", m_background);
    form->addRow(buttons);
}

VideoExportChoices VideoExportDialog::choices() const
{
    VideoExportChoices c;
    c.output = m_output->text().trimmed();
    // " 1920 x 1080 " is trimmed part by part to 1920 and 1080. Text without exactly one x, or
    // with a part that is not a number, yields 0, which ParseVideoOptions refuses because it wants
    // at least 16.
    const QStringList size = m_size->currentText().split('x');
    if (size.size() == 2) {
        c.width = size[0].trimmed().toInt();
        c.height = size[1].trimmed().toInt();
    } else {
        c.width = c.height = 0; // refused by the options check
    }
    c.fps = m_fps->value();
    c.background = m_background->text().trimmed();
    return c;
}

void VideoExportDialog::accept()
{
    const QString file = m_output->text().trimmed();
    const QFileInfo info(file);
    // Only an existing file that is not a folder is asked about. An empty name or a folder passes
    // here and is left for the rendering to report.
    if (!file.isEmpty() && info.exists() && !info.isDir() && !m_mayReplace(file))
        return; // the dialog stays open for another name
    QDialog::accept();
}

VideoExportJob::VideoExportJob(
    QWidget *parent, std::string storyPath, std::string outPath, VideoOptions options, Paths paths)
    : QObject(parent)
    , m_parent(parent)
    , m_story(std::move(storyPath))
    , m_out(std::move(outPath))
    , m_options(std::move(options))
    , m_paths(std::move(paths))
{ }

VideoExportJob::~VideoExportJob()
{
    // Setting the flag makes the progress callback answer false, so the worker ends. The join is
    // needed because destroying a joinable std::thread terminates the program.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void VideoExportJob::start()
{
    m_progress = new QProgressDialog(m_parent);
    m_progress->setWindowTitle("Export Video");
    m_progress->setWindowModality(Qt::NonModal); // the editor stays usable meanwhile
    // A range of 1000 steps shows tenths of a percent. With auto-close and auto-reset off, the
    // dialog stays until poll closes it, and a minimum duration of 0 shows it at once.
    m_progress->setRange(0, 1000);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    m_progress->setLabelText(QString("Rendering %1…").arg(QString::fromStdString(m_out)));
    // Cancel only sets the flag; the job ends when the worker sees it through the progress
    // callback and poll then finds m_done.
    connect(m_progress, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
    m_progress->show();
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    // The worker first makes a whole simulated reading for the estimate, so m_totalMs stays 0
    // until that is done. The progress callback runs on this thread; it stores the reading time
    // and answers false once Cancel was pressed.
    m_thread = std::thread([this] {
        m_totalMs = EstimateReadingMs(m_story, m_paths);
        std::ostringstream err;
        m_status
            = RunVideo(m_out, m_story, m_options, m_paths, err, nullptr, [this](int64_t storyMs) {
                  m_storyMs = storyMs;
                  return !m_cancel.load();
              });
        m_messages = err.str();
        // Set last, after m_status and m_messages, so poll reads both only once they are complete.
        m_done = true;
    });
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &VideoExportJob::poll);
    m_timer->start(200);
}

void VideoExportJob::poll()
{
    if (m_done) {
        m_timer->stop();
        m_thread.join();
        m_progress->close();
        // Both the dialog and the job are deleted later, because poll is running inside the signal
        // of the job's own timer.
        m_progress->deleteLater();
        if (finished)
            finished(m_status, QString::fromStdString(m_messages));
        deleteLater();
        return;
    }
    // Loaded once into locals, because the worker keeps changing both values.
    const int64_t total = m_totalMs, done = m_storyMs;
    // While the estimate is still running, or when the story gave none, or after Cancel, the
    // dialog is left as it is.
    if (total <= 0 || m_cancel)
        return;
    // The estimate comes from the simulated voice, so it is kept below the end until the end.
    const double share = std::min(0.99, double(done) / double(total));
    // Example: 30000 of an estimated 60000 ms gives a share of 0.5, a value of 500 and "50 %
    // done". With 20000 ms spent, the time left is 20000 * 0.5 / 0.5, shown as "0:20". Below a
    // share of 2 % no time is guessed, which also avoids dividing by zero.
    m_progress->setValue(int(share * 1000));
    const int64_t spent = QDateTime::currentMSecsSinceEpoch() - m_startedMs;
    QString label = QString("Rendering %1…\n%2 % done")
                        .arg(QString::fromStdString(m_out))
                        .arg(int(share * 100));
    if (share > 0.02)
        label += QString(", about %1 left").arg(clockText(int64_t(spent * (1 - share) / share)));
    m_progress->setLabelText(label);
}

void ExportVideo(QWidget *parent, const QString &storyFile, bool modified, const Paths &paths,
    const QString &settingsFile)
{
    // A story never saved has no file to render, so nothing is asked.
    if (storyFile.isEmpty()) {
        QMessageBox::information(
            parent, "Export Video", "Save the story first: the video is made from its file.");
        return;
    }
    VideoExportChoices choices = VideoExportChoices::load(settingsFile);
    // The file written last may belong to another story: only its format is kept.
    choices.output = ProposedVideoFile(storyFile, choices.output);
    VideoExportDialog dialog(choices, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    choices = dialog.choices();
    std::ostringstream err;
    VideoOptions options;
    // The size and rate go through the command-line parser so both paths use the same limits. The
    // background is not checked here; RunVideo reports a bad one through finished.
    std::vector<std::string> args
        = { "--size", sizeText(choices.width, choices.height).toStdString(), "--fps",
              std::to_string(choices.fps) };
    if (!ParseVideoOptions(args, options, err)) {
        QMessageBox::warning(parent, "Export Video", QString::fromStdString(err.str()).trimmed());
        return;
    }
    // The choices are remembered only once they are valid, before the rendering starts.
    choices.save(settingsFile);
    if (modified)
        QMessageBox::information(parent, "Export Video",
            "The story has changes that are not saved: the video shows it as it was last saved.");
    // The job is parented to parent and deletes itself in poll. Its destructor cancels and joins
    // if the parent goes first.
    auto *job = new VideoExportJob(
        parent, local(storyFile), local(choices.output), choices.options(), paths);
    // The output name is captured by value because choices ends with this function.
    job->finished = [parent, out = choices.output](int status, const QString &messages) {
        if (status == 0)
            QMessageBox::information(parent, "Export Video", "The video is ready: " + out);
        else
            QMessageBox::warning(parent, "Export Video", messages.trimmed());
    };
    job->start();
}

} // namespace storvane
