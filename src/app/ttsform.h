#pragma once

#include <QWidget>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace storvane {

class IEditorDialogs;
class IPrompts;
class StoryEngine;
class TrackBar;

/**
 * The character options window, "Text To Speech Properties": picks one of
 * the seven character slots and edits its character file, voice, pitch,
 * speed, volume, size, default position, balloons, sound effects and idle
 * time. Created once at start-up, where it makes the main character live;
 * it lives for the whole run, shown and hidden. Its track bars are views
 * of the engine's speech settings, which every spoken sentence reads.
 */
class TTTSForm : public QWidget
{
    Q_OBJECT

public:
    TTTSForm(StoryEngine &engine, IEditorDialogs &dialogs, QWidget *parent = nullptr);
    ~TTTSForm() override;

    // Window events.
    void FormCreate();
    void FormShow();
    bool FormCloseQuery() { return true; }

    // Control handlers.
    void CharSelectClick(int index);
    void BrowseBtnClick();
    void PropBtnClick();
    void SpCtlBtnClick();
    void SayBtnClick();
    void AgentSizeBarChange() { } // the engine resizes the character when the size setting moves
    void TTshelpClick();
    void DoneBtnClick();
    void VoiceSelChange() { }

    void FillVoiceList();
    void ShowPropertySheet();

    // Controls, by their design names.
    QGroupBox *CharSelectBox;
    QButtonGroup *CharSelect;
    QPushButton *PropBtn;
    QPushButton *SpCtlBtn;
    QLabel *OptLabel;
    QLineEdit *AgentSel;
    QPushButton *BrowseBtn;
    QComboBox *VoiceSel;
    QSlider *PitchBar;
    QSlider *SpeedBar;
    QSlider *VolumeBar;
    QPushButton *SayBtn;
    QSlider *AgentSizeBar;
    QGroupBox *AgentPositionBox;
    QButtonGroup *AgentPosition;
    QCheckBox *MessBalloons;
    QCheckBox *SFX;
    QCheckBox *AgentHideCk;
    QSpinBox *HideSecs;
    QSlider *BackMusicVol;
    QPushButton *TTshelp;
    QPushButton *DoneBtn;

    static constexpr std::array<const char *, 7> kSlotNames { "Main Character", "Character 2",
        "Character 3", "Character 4", "Character 5", "Character 6", "Character 7" };

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    QLayout *buildSlotColumn();
    void buildOptionLabel();
    QLayout *buildCharacterGrid();
    QLayout *buildMusicRow();
    QLayout *buildAppearancePanel();
    QLayout *buildHideRow();
    QSlider *trackBar(TrackBar &bar, const char *name);
    /** Shows the settings model in the controls (after a slot was selected). */
    void refreshControls();
    /** Where the greeting takes the character's name from. */
    enum class NameFrom {
        LiveCharacter, // the name the shown character reports; no greeting without one
        CharacterFile, // the display name of the file just loaded
    };
    void sayHello(const std::string &greeting, NameFrom from);
    IPrompts *prompts() const;

    StoryEngine &m_engine;
    IEditorDialogs &m_dialogs;
    bool m_creating = true;
    int m_shownItem = 0;
};

} // namespace storvane
