#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace storvane {

class IScriptEditor;
class StoryEngine;
class TColorMemo;

/**
 * The song builder: a keyboard of 32 note keys from which the user
 * composes a song line (a monotone voice, a speed and a pitch tag before
 * each sung word), hears single notes and the whole line through the live
 * character, and copies the line into the story at the editor's caret.
 * Closing it with uncopied changes asks first. It is only ever hidden.
 */
class TPianoForm : public QWidget
{
    Q_OBJECT

public:
    /** A note key: its design name, the caption on it ("" for a black key) and its pitch in Hz. */
    struct NoteKey
    {
        const char *name;
        const char *caption;
        int value;
    };
    /** The keys from left to right as they stand on the keyboard. */
    static const std::array<NoteKey, 32> &NoteKeys();

    TPianoForm(StoryEngine &engine, IScriptEditor &editor, QWidget *parent = nullptr);

    /** "\spd=N\" for the chosen song speed; the speed is empty when none is chosen. */
    QString SongSpeedTag() const;
    /** The monotone voice tag followed by the speed tag. */
    QString SongLinePrefix() const;
    /** Puts text at SongMemo's caret, replacing its selection. */
    void InsertNote(const QString &text);
    bool SongCopied() const { return m_songCopied; }

    void Button1Click(QObject *Sender);
    void PlayBtnClick();
    void AddNoteBtnClick();
    void SongMemoClick();
    void SongMemoChange();
    void Button31Click();
    void AddLineClick();
    void DoneBtnClick();
    void HelpBtnClick();
    /** True when the window may close: nothing uncopied, or the user said Yes. */
    bool FormCloseQuery();

    /** Who opens the help topic of the "Help" button. */
    void SetHelpViewer(std::function<void(const QString &topic)> viewer)
    {
        m_help = std::move(viewer);
    }

    QLabel *Label1;
    TColorMemo *SongMemo;
    QPushButton *Button31;
    std::array<QPushButton *, 32> Keys {};
    QLabel *Label3;
    QLineEdit *SingWord;
    QLabel *Label2;
    QLineEdit *Pitch;
    QPushButton *PlayBtn;
    QPushButton *AddNoteBtn;
    QGroupBox *SpeedSel;
    QButtonGroup *SpeedItems;
    QPushButton *HelpBtn;
    QPushButton *AddLine;
    QPushButton *DoneBtn;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /** Empties the song text without counting it as an edit. */
    void clearSong();

    StoryEngine &m_engine;
    IScriptEditor &m_editor;
    bool m_songCopied = true;
    bool m_quietChange = false;
    std::function<void(const QString &topic)> m_help;
};

} // namespace storvane
