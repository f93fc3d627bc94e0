/*
 * A fixed-size, always-on-top window for choosing a sound file. It previews each file the user
 * highlights in the file dialog, or the file in the edit box on "Test Sound", and keeps waiting
 * until "Done", a close or a cancel ends the wait. Choose shows the window, fills it and then
 * blocks in DialogWait::Run, while the button handlers keep running inside that wait. The one
 * media player is shared by every preview: PlaySoundFile closes it before opening another file,
 * and "Done" and closing the window close it too. The player's completion notices either re-arm it
 * or close it.
 */
#include "dialogs/sounds.h"

#include "common/files.h"
#include "seams/mediaplayer.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace storvane {

Tsounds::Tsounds(IMediaPlayer &player, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , MediaPlayer1(player)
{
    setObjectName("Tsounds");
    setWindowTitle("Sound Selection");
    setFixedSize(293, 145);

    snd_label = new QLabel("Sound File", this);
    snd_label->setObjectName("snd_label");
    snd_label->setGeometry(10, 8, 273, 18);

    sndfile_edit = new QLineEdit(this);
    sndfile_edit->setObjectName("sndfile_edit");
    sndfile_edit->setGeometry(10, 28, 273, 24);

    sndsel_btn
        = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), "Select File", this);
    sndsel_btn->setObjectName("sndsel_btn");
    sndsel_btn->setGeometry(10, 62, 130, 30);
    connect(sndsel_btn, &QPushButton::clicked, this, [this] { sndsel_btnClick(); });

    sndtst_btn = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), "Test Sound", this);
    sndtst_btn->setObjectName("sndtst_btn");
    sndtst_btn->setGeometry(153, 62, 130, 30);
    connect(sndtst_btn, &QPushButton::clicked, this, [this] { sndtst_btnClick(); });

    nosnd_btn = new QPushButton("No Sound", this);
    nosnd_btn->setObjectName("nosnd_btn");
    nosnd_btn->setGeometry(10, 104, 130, 30);
    connect(nosnd_btn, &QPushButton::clicked, this, [this] { nosnd_btnClick(); });

    done_btn = new QPushButton("Done", this);
    done_btn->setObjectName("done_btn");
    done_btn->setGeometry(153, 104, 130, 30);
    connect(done_btn, &QPushButton::clicked, this, [this] { done_btnClick(); });

    // Qt's own dialog, so that every change of its selection is reported and heard.
    OpenDialog1 = new QFileDialog(this, "Select Sound File");
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Sound files keep their extension in any case; the filter shows the usual two.
    OpenDialog1->setNameFilter("Sound Files (*.wav *.mid *.WAV *.MID)");
    connect(OpenDialog1, &QFileDialog::currentChanged, this,
        [this](const QString &path) { OpenDialog1SelectionChange(path); });

    // Completion notices from the player arrive in MediaPlayer1Notify, which re-arms the notice
    // while the sound plays and closes the player once it has stopped.
    MediaPlayer1.setNotifyHandler([this] { MediaPlayer1Notify(); });
}

std::optional<QString> Tsounds::Choose(const QString &initialFile, const QString &labelText)
{
    show();
    raise();
    activateWindow();
    // The texts are set after showing, and repaint() draws them at once, before the wait starts.
    snd_label->setText(labelText);
    sndfile_edit->setText(initialFile);
    // An empty initial file leaves the file dialog on whatever it selected last time.
    if (!initialFile.isEmpty())
        OpenDialog1->selectFile(initialFile);
    repaint();

    // True only when done_btnClick called Finish. closeEvent, CancelWait or quitting the program
    // end the wait with false.
    const bool done = m_wait.Run();
    // The text is read before hiding. hide() sends no close event, so the result is not turned
    // into a cancel.
    const QString path = sndfile_edit->text();
    hide();
    if (!done)
        return std::nullopt;
    return path;
}

QString Tsounds::ChooseSound(const QString &initialFile, const QString &labelText)
{
    // A chooser closed without "Done" and a "No Sound" followed by "Done" both give the empty text
    // here.
    return Choose(initialFile, labelText).value_or(QString());
}

bool Tsounds::PlaySoundFile(const QString &path)
{
    const std::string file = path.toStdString();
    // True means only that the file exists. A file the player then fails to open or play still
    // gives true.
    if (file.empty() || !FileExists(file))
        return false;
    // The previous preview is closed first, so only one sound plays at a time.
    closeDevice();
    try {
        // The notice is armed before opening, so the end of this sound reaches MediaPlayer1Notify.
        MediaPlayer1.setNotify(true);
        MediaPlayer1.setFileName(file);
        MediaPlayer1.open();
        MediaPlayer1.play();
    } catch (const MediaError &) {
        // An unreadable file is simply not heard.
    }
    return true;
}

void Tsounds::sndsel_btnClick()
{
    // While the modal dialog runs, each highlighted file already fills the edit box and plays
    // through currentChanged. Accepting only sets the final path.
    if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
        sndfile_edit->setText(OpenDialog1->selectedFiles().constFirst());
}

void Tsounds::OpenDialog1SelectionChange(const QString &path)
{
    // Folders passed while browsing neither replace the path nor play.
    if (QFileInfo(path).isDir())
        return;
    sndfile_edit->setText(path);
    PlaySoundFile(path);
}

void Tsounds::sndtst_btnClick()
{
    PlaySoundFile(sndfile_edit->text());
}

void Tsounds::nosnd_btnClick()
{
    sndfile_edit->clear();
}

void Tsounds::done_btnClick()
{
    // The wait ends only after this handler returns to the event loop, so the player is already
    // closed when Choose resumes.
    m_wait.Finish();
    closeDevice();
}

void Tsounds::MediaPlayer1Notify()
{
    try {
        // Any player error here is ignored, which leaves the player as it was.
        if (MediaPlayer1.mode() != MediaMode::Stopped)
            MediaPlayer1.setNotify(true);
        else
            MediaPlayer1.close();
    } catch (const MediaError &) { }
}

void Tsounds::closeEvent(QCloseEvent *event)
{
    // Cancel leaves the done flag unset, so a running Choose returns nothing.
    m_wait.Cancel();
    closeDevice();
    QWidget::closeEvent(event);
}

void Tsounds::closeDevice()
{
    try {
        MediaPlayer1.close();
    } catch (const MediaError &) { }
}

} // namespace storvane
