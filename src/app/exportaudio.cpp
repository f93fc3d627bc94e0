/*
 * Runs the renderer as a child process with --wav, shows a progress dialog while it works, and
 * reports the outcome once through a callback. start sets up a fresh process each time but reuses
 * the progress dialog. finished is reached either from the process's finished signal or from a
 * failed start. cancel ends the process with terminate first and then kill. After a cancel or a
 * failure, the hidden temporary files the renderer may have left beside the target are removed.
 * WriteStoryCopy writes the story's text to a hidden temporary file for the renderer to read.
 */
#include "app/exportaudio.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryFile>
#include <QTimer>

#include <utility>

namespace storvane {

namespace {

/** How long an ended rendering gets to clean up before it is killed. */
constexpr int kTerminateWaitMs = 3000;

} // namespace

AudioExport::AudioExport(QString program, QWidget *parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_parent(parent)
{ }

AudioExport::~AudioExport()
{
    if (running())
        cancel();
}

bool AudioExport::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool AudioExport::start(const QString &storyPath, const QString &outPath,
    std::function<void(bool written, const QString &why)> done)
{
    // Only one rendering runs at a time. The previous process object is deleted only after it has
    // stopped.
    if (running())
        return false;
    m_outPath = outPath;
    m_cancelled = false;
    m_done = std::move(done);
    delete m_process;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // A crash exit is treated as a failure, just like a nonzero exit code.
    connect(m_process, &QProcess::finished, this,
        [this](int, QProcess::ExitStatus status) { finished(status == QProcess::CrashExit); });
    // FailedToStart is passed on to finished because a process that never started sends no
    // finished signal.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished(true);
    });

    // The dialog and its half-second tick are made once and kept for later exports. The tick only
    // updates the label while a rendering runs.
    if (!m_progress) {
        m_progress = new QProgressDialog(m_parent);
        m_progress->setWindowTitle("Export Audio");
        m_progress->setRange(0, 0); // the length of a reading is known only once it is read
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        connect(m_progress, &QProgressDialog::canceled, this, [this] { cancel(); });
        auto *tick = new QTimer(m_progress);
        tick->setInterval(500);
        connect(tick, &QTimer::timeout, this, [this] {
            // The seconds shown are whole, by integer division: 12700 ms shows as 12 s.
            if (running())
                m_progress->setLabelText(QStringLiteral("Rendering \"%1\"... %2 s")
                                             .arg(QFileInfo(m_outPath).fileName())
                                             .arg(m_clock.elapsed() / 1000));
        });
        tick->start();
    }
    m_progress->setLabelText(
        QStringLiteral("Rendering \"%1\"...").arg(QFileInfo(m_outPath).fileName()));
    m_progress->show();
    m_clock.start();
    // The paths go to the program as arguments, never through a shell.
    m_process->start(m_program, { QStringLiteral("--wav"), outPath, storyPath });
    return true;
}

std::shared_ptr<QTemporaryFile> WriteStoryCopy(
    const QStringList &folders, const std::string &text, QString &error)
{
    // The error is set in advance, so an empty list, or one holding only empty folders, still
    // gives a reason. Each folder that fails replaces it with its own reason.
    error = QStringLiteral("there is no folder to write the story's copy in");
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        auto copy = std::make_shared<QTemporaryFile>(
            QDir(folder).filePath(QStringLiteral(".storvane-export-XXXXXX.vpz")));
        if (!copy->open()) {
            error = QStringLiteral("%1: %2").arg(copy->fileTemplate(), copy->errorString());
            continue;
        }
        // A short write or a failed flush counts as a failure. The copy is then dropped and the
        // next folder is tried.
        const bool written
            = copy->write(text.data(), qint64(text.size())) == qint64(text.size()) && copy->flush();
        copy->close();
        if (written)
            return copy;
        error = QStringLiteral("%1: %2").arg(copy->fileName(), copy->errorString());
    }
    return nullptr;
}

void AudioExport::cancel()
{
    if (!running())
        return;
    m_cancelled = true;
    m_process->terminate();
    // Waits up to kTerminateWaitMs for terminate to take effect, then kills the process and waits
    // again. The caller is blocked for that time.
    if (!m_process->waitForFinished(kTerminateWaitMs)) {
        m_process->kill();
        m_process->waitForFinished(kTerminateWaitMs);
    }
}

void AudioExport::removeLeftovers()
{
    // A rendering ended from outside may leave its hidden temporary file beside the target.
    const QFileInfo target(m_outPath);
    const QDir folder = target.dir();
    // Matches a hidden name made of the target's name plus six characters, for example
    // ".story.wav.a1b2c3" for story.wav.
    const QString pattern = QStringLiteral(".%1.??????").arg(target.fileName());
    // Only files changed since this rendering started, with a second of slack, are removed. Older
    // files with matching names are left in place.
    for (const QFileInfo &file : folder.entryInfoList({ pattern }, QDir::Files | QDir::Hidden))
        if (file.lastModified().msecsTo(QDateTime::currentDateTime()) <= m_clock.elapsed() + 1000)
            QFile::remove(file.absoluteFilePath());
}

void AudioExport::finished(bool crashed)
{
    if (m_progress)
        m_progress->hide();
    bool written = false;
    QString why;
    // A cancel gives done false with an empty reason. A failure takes the renderer's error output
    // as the reason, or a generic one when that output is empty.
    if (m_cancelled) {
        removeLeftovers();
    } else if (crashed || m_process->exitCode() != 0) {
        removeLeftovers();
        why = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
        if (why.isEmpty())
            why = m_process->error() == QProcess::FailedToStart
                ? QStringLiteral("the renderer %1 could not be started").arg(m_program)
                : QStringLiteral("the renderer ended with status %1").arg(m_process->exitCode());
    } else {
        written = true;
    }
    // m_done is cleared before the call, so done runs at most once even if finished is reached
    // again.
    if (auto done = std::exchange(m_done, nullptr))
        done(written, why);
}

} // namespace storvane
