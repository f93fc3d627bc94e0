#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class QProcess;
class QProgressDialog;
class QTemporaryFile;
class QWidget;

namespace storvane {

/**
 * File > Export Audio: the story rendered into a WAV file by the program's
 * own --wav mode, run as a separate process so that its voices and sound
 * never meet the editor's, and the editor stays responsive meanwhile. A
 * progress dialog shows the time passing and offers Cancel, which ends the
 * rendering and leaves no file behind (an existing file stays as it was).
 */
class AudioExport : public QObject
{
    Q_OBJECT

public:
    /** program: the storvane executable that renders. */
    AudioExport(QString program, QWidget *parent);
    ~AudioExport() override;

    /**
     * Starts rendering storyPath into outPath; done runs once at the end with
     * true when the file was written, else with the reason (empty after
     * Cancel). False when a rendering is already running.
     */
    bool start(const QString &storyPath, const QString &outPath,
        std::function<void(bool written, const QString &why)> done);
    bool running() const;
    /** Ends the rendering; the file is not written. */
    void cancel();

private:
    void finished(bool crashed);
    void removeLeftovers();

    QString m_program;
    QWidget *m_parent;
    QProcess *m_process = nullptr;
    QProgressDialog *m_progress = nullptr;
    QElapsedTimer m_clock;
    QString m_outPath;
    bool m_cancelled = false;
    std::function<void(bool, const QString &)> m_done;
};

/**
 * A hidden copy of a story's text to render, in the first of the folders
 * where one can be written, so that sounds named relative to that folder
 * are found as in a reading. The file goes when the object does. Null,
 * with the reason, when no folder takes it.
 */
std::shared_ptr<QTemporaryFile> WriteStoryCopy(
    const QStringList &folders, const std::string &text, QString &error);

} // namespace storvane
