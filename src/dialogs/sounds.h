#pragma once

#include "dialogs/dialogwait.h"

#include <QWidget>

#include <optional>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace storvane {

class IMediaPlayer;

/**
 * The sound chooser: picks a ".wav" or ".mid" file, plays it on request
 * and while the user browses, and waits, with the rest of the program
 * running, until the user presses "Done". Closing the chooser any other
 * way, or quitting the program, gives no file.
 */
class Tsounds : public QWidget
{
    Q_OBJECT

public:
    /** player plays the previews; the chooser is its only user. */
    explicit Tsounds(IMediaPlayer &player, QWidget *parent = nullptr);

    /** The path in the edit box when "Done" was pressed; nothing when the chooser was closed. */
    std::optional<QString> Choose(const QString &initialFile, const QString &labelText);
    /** The chosen path, or the empty text when the chooser was closed without "Done". */
    QString ChooseSound(const QString &initialFile, const QString &labelText);
    /** Plays a sound file; false when no such file exists. */
    bool PlaySoundFile(const QString &path);

    bool Waiting() const { return m_wait.Waiting(); }
    void CancelWait() { m_wait.Cancel(); }

    void sndsel_btnClick();
    void OpenDialog1SelectionChange(const QString &path);
    void sndtst_btnClick();
    void nosnd_btnClick();
    void done_btnClick();
    void MediaPlayer1Notify();

    QLabel *snd_label;
    QLineEdit *sndfile_edit;
    QPushButton *sndsel_btn;
    QPushButton *sndtst_btn;
    QPushButton *nosnd_btn;
    QPushButton *done_btn;
    QFileDialog *OpenDialog1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void closeDevice();

    IMediaPlayer &MediaPlayer1;
    DialogWait m_wait;
};

} // namespace storvane
