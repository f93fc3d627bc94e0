/*
 * A window for editing the settings of each character slot: which character file it uses, its
 * voice, pitch, speed, volume and size, its default position, balloons, sound effects, idle hiding
 * and background music volume. Every control writes its change straight into the engine's
 * hub.Options. Track bars are bound both ways through trackBar(), and the other controls are
 * pushed back from Options by refreshControls, which the constructor installs as Options.onRefresh
 * and the destructor removes. Switching slots stores the shown slot's options before selecting the
 * new one, and Done stores and saves them before closing. While m_creating is set, from
 * construction through FormCreate, the slot and browse handlers and Done do nothing.
 */
#include "app/ttsform.h"

#include "app/editordialogs.h"
#include "common/textroutines.h"
#include "engine/storyengine.h"
#include "seams/agentcontrol.h"
#include "seams/system.h"
#include "seams/voicelist.h"
#include "slots/slotfile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace storvane {

namespace {

// The explicit length makes the whole string decode as UTF-8, including bytes after an embedded
// zero.
QString fromBytes(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QPushButton *newButton(QWidget *parent, const char *name, const QString &caption)
{
    // Not auto-default, so giving a button focus does not make it the one Enter presses.
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The array index is the button id and the value stored in Options.AgentPosition.
constexpr std::array<const char *, 5> kPositions { "Upper Left", "Upper Right", "Lower Left",
    "Lower Right", "Random" };

} // namespace

TTTSForm::TTTSForm(StoryEngine &engine, IEditorDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_engine(engine)
    , m_dialogs(dialogs)
{
    setObjectName("TTSForm");
    setWindowTitle("Text To Speech Properties");
    // Controls must exist before the refresh hook is installed and before FormCreate, both of
    // which touch them.
    buildControls();
    resize(500, 410);
    if (const QScreen *screen = this->screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The hook captures this, so the destructor clears it before the window is gone.
    m_engine.hub.Options.onRefresh = [this] { refreshControls(); };
    FormCreate();
    // Cleared only after FormCreate, so the slot selection made there does not go through the
    // click handlers.
    m_creating = false;
}

TTTSForm::~TTTSForm()
{
    m_engine.hub.Options.onRefresh = nullptr;
}

IPrompts *TTTSForm::prompts() const
{
    return m_engine.hub.platform().prompts;
}

// The slider takes the setting's range and position. A single-step page step makes a click on the
// groove move it by one.
QSlider *TTTSForm::trackBar(TrackBar &bar, const char *name)
{
    auto *slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(name);
    slider->setRange(bar.min(), bar.max());
    slider->setValue(bar.position());
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::NoTicks);
    // The slider is a view of the setting: moving either moves the other.
    connect(slider, &QSlider::valueChanged, this, [&bar](int value) { bar.setPosition(value); });
    QPointer<QSlider> view(slider);
    // The view is skipped once the slider has been deleted. The signal blocker keeps the
    // programmatic setValue from firing valueChanged and writing the same position back into the
    // setting.
    bar.addView([view](int position) {
        if (view) {
            const QSignalBlocker block(view);
            view->setValue(position);
        }
    });
    return slider;
}

void TTTSForm::buildControls()
{
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(129, 192, 192));
    setPalette(background);
    setAutoFillBackground(true);

    // Made in this order, which is the order Tab walks the controls.
    QLayout *slotColumn = buildSlotColumn();
    buildOptionLabel();
    QLayout *characterGrid = buildCharacterGrid();
    QLayout *musicRow = buildMusicRow();
    QLayout *appearance = buildAppearancePanel();
    QLayout *hideRow = buildHideRow();

    // Right column: the chosen slot's settings.
    auto *right = new QVBoxLayout;
    right->addWidget(OptLabel);
    right->addLayout(characterGrid);
    right->addLayout(appearance);
    right->addLayout(hideRow);
    right->addLayout(musicRow);
    right->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(slotColumn);
    layout->addLayout(right, 1);
}

QLayout *TTTSForm::buildSlotColumn()
{
    // The slot choice and the buttons that reach outside this window.
    CharSelectBox = new QGroupBox("Select Character For", this);
    CharSelectBox->setObjectName("CharSelect");
    CharSelect = new QButtonGroup(CharSelectBox);
    auto *slotLayout = new QVBoxLayout(CharSelectBox);
    slotLayout->setSpacing(0);
    // Each radio button's id is its index in kSlotNames, the number passed to CharSelectClick.
    for (int i = 0; i < int(kSlotNames.size()); ++i) {
        auto *radio = new QRadioButton(kSlotNames[i], CharSelectBox);
        CharSelect->addButton(radio, i);
        slotLayout->addWidget(radio);
    }
    CharSelect->button(0)->setChecked(true);
    // idClicked fires only on user clicks, and clicking the slot already shown does nothing.
    connect(CharSelect, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != m_shownItem)
            CharSelectClick(id);
    });

    PropBtn = newButton(this, "PropBtn", "Character Properties");
    SpCtlBtn = newButton(this, "SpCtlBtn", "Speech Control Panel");
    TTshelp = newButton(this, "TTshelp", "Help");
    DoneBtn = newButton(this, "DoneBtn", "Done");
    connect(PropBtn, &QPushButton::clicked, this, [this] { PropBtnClick(); });
    connect(SpCtlBtn, &QPushButton::clicked, this, [this] { SpCtlBtnClick(); });
    connect(TTshelp, &QPushButton::clicked, this, [this] { TTshelpClick(); });
    connect(DoneBtn, &QPushButton::clicked, this, [this] { DoneBtnClick(); });

    auto *column = new QVBoxLayout;
    column->addWidget(CharSelectBox);
    column->addWidget(PropBtn);
    column->addWidget(SpCtlBtn);
    column->addStretch();
    column->addWidget(TTshelp);
    column->addWidget(DoneBtn);
    return column;
}

void TTTSForm::buildOptionLabel()
{
    OptLabel = new QLabel("Options for Main Character", this);
    OptLabel->setObjectName("OptLabel");
    OptLabel->setAlignment(Qt::AlignCenter);
    OptLabel->setAutoFillBackground(true);
    QPalette maroon = OptLabel->palette();
    maroon.setColor(QPalette::Window, QColor(128, 0, 0));
    maroon.setColor(QPalette::WindowText, Qt::white);
    OptLabel->setPalette(maroon);
    QFont bold = OptLabel->font();
    bold.setBold(true);
    OptLabel->setFont(bold);
    OptLabel->setMinimumHeight(22);
}

QLayout *TTTSForm::buildCharacterGrid()
{
    // The character file, its voice and the track bars of its speech and size.
    AgentSel = new QLineEdit(this);
    AgentSel->setObjectName("AgentSel");
    AgentSel->setReadOnly(true);
    AgentSel->setToolTip("Select the character to be used");
    BrowseBtn = newButton(this, "BrowseBtn", "Browse");
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });

    VoiceSel = new QComboBox(this);
    VoiceSel->setObjectName("VoiceSel");
    VoiceSel->setPlaceholderText("Voice Selection");
    // The signal also fires with −1 when the list is cleared, but FillVoiceList blocks it while it
    // rebuilds.
    connect(VoiceSel, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_engine.hub.Options.VoiceSel = index;
        VoiceSelChange();
    });

    OptionsModel &options = m_engine.hub.Options;
    PitchBar = trackBar(options.PitchBar, "PitchBar");
    SpeedBar = trackBar(options.SpeedBar, "SpeedBar");
    VolumeBar = trackBar(options.VolumeBar, "VolumeBar");
    SayBtn = newButton(this, "SayBtn", "Test");
    connect(SayBtn, &QPushButton::clicked, this, [this] { SayBtnClick(); });
    AgentSizeBar = trackBar(options.AgentSizeBar, "AgentSizeBar");
    AgentSizeBar->setToolTip("Select the size of the character");
    AgentSizeBar->setTickPosition(QSlider::NoTicks);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(3);
    int row = 0;
    grid->addWidget(new QLabel("Select an Agent Character", this), row, 0);
    grid->addWidget(AgentSel, row, 1);
    grid->addWidget(BrowseBtn, row++, 2);
    grid->addWidget(new QLabel("Select Voice", this), row, 0);
    grid->addWidget(VoiceSel, row++, 1, 1, 2);
    grid->addWidget(new QLabel("Pitch", this), row, 0);
    grid->addWidget(PitchBar, row++, 1, 1, 2);
    grid->addWidget(new QLabel("Speed", this), row, 0);
    grid->addWidget(SpeedBar, row, 1);
    grid->addWidget(SayBtn, row++, 2);
    grid->addWidget(new QLabel("Volume", this), row, 0);
    grid->addWidget(VolumeBar, row++, 1, 1, 2);
    auto *sizeLabel = new QLabel("Smaller      Agent Size     Larger", this);
    sizeLabel->setAlignment(Qt::AlignCenter);
    grid->addWidget(sizeLabel, row++, 1, 1, 2);
    grid->addWidget(AgentSizeBar, row++, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    return grid;
}

QLayout *TTTSForm::buildMusicRow()
{
    BackMusicVol = trackBar(m_engine.hub.Options.BackMusicVol, "BackMusicVol");
    auto *musicRow = new QHBoxLayout;
    musicRow->addWidget(new QLabel("Background Music Volume", this));
    musicRow->addWidget(new QLabel("-", this));
    musicRow->addWidget(BackMusicVol, 1);
    musicRow->addWidget(new QLabel("+", this));
    return musicRow;
}

QLayout *TTTSForm::buildAppearancePanel()
{
    // Where the character stands by default, and its balloons and sounds.
    AgentPositionBox = new QGroupBox("Agent Default Position", this);
    AgentPositionBox->setObjectName("AgentPosition");
    AgentPosition = new QButtonGroup(AgentPositionBox);
    auto *positionLayout = new QGridLayout(AgentPositionBox);
    positionLayout->setVerticalSpacing(0);
    for (int i = 0; i < int(kPositions.size()); ++i) {
        auto *radio = new QRadioButton(kPositions[i], AgentPositionBox);
        AgentPosition->addButton(radio, i);
        // Three rows per column: Upper Left, Upper Right and Lower Left in the first column, Lower
        // Right and Random in the second.
        positionLayout->addWidget(radio, i % 3, i / 3);
    }
    AgentPosition->button(0)->setChecked(true);
    connect(AgentPosition, &QButtonGroup::idClicked, this,
        [this](int id) { m_engine.hub.Options.AgentPosition = id; });

    MessBalloons = new QCheckBox("Show Messages in Balloons", this);
    MessBalloons->setObjectName("MessBalloons");
    SFX = new QCheckBox("Character Sound Effects On", this);
    SFX->setObjectName("SFX");
    connect(MessBalloons, &QCheckBox::toggled, this,
        [this](bool on) { m_engine.hub.Options.MessBalloons = on; });
    connect(SFX, &QCheckBox::toggled, this, [this](bool on) { m_engine.hub.Options.SFX = on; });

    auto *checks = new QVBoxLayout;
    checks->addWidget(MessBalloons);
    checks->addWidget(SFX);
    checks->addStretch();
    auto *panel = new QHBoxLayout;
    panel->addWidget(AgentPositionBox);
    panel->addLayout(checks);
    return panel;
}

QLayout *TTTSForm::buildHideRow()
{
    AgentHideCk = new QCheckBox("Hide Agent When Idle for", this);
    AgentHideCk->setObjectName("AgentHideCk");
    HideSecs = new QSpinBox(this);
    HideSecs->setObjectName("HideSecs");
    // Idle hiding runs from 1 to 300 seconds, starting at 5.
    HideSecs->setRange(1, 300);
    HideSecs->setValue(5);
    connect(AgentHideCk, &QCheckBox::toggled, this,
        [this](bool on) { m_engine.hub.Options.AgentHideCk = on; });
    connect(HideSecs, &QSpinBox::valueChanged, this,
        [this](int value) { m_engine.hub.Options.HideSecs = value; });

    auto *hideRow = new QHBoxLayout;
    hideRow->addWidget(AgentHideCk);
    hideRow->addWidget(HideSecs);
    hideRow->addWidget(new QLabel("Seconds", this));
    hideRow->addStretch();
    return hideRow;
}

// Track bars are not handled here; their own views follow the settings.
void TTTSForm::refreshControls()
{
    const OptionsModel &options = m_engine.hub.Options;
    AgentSel->setText(fromBytes(options.AgentSel));
    {
        const QSignalBlocker block(VoiceSel);
        // A stored voice index past the end of the list shows no voice rather than a wrong one.
        VoiceSel->setCurrentIndex(options.VoiceSel < VoiceSel->count() ? options.VoiceSel : -1);
    }
    // An AgentPosition with no matching button leaves the current choice checked.
    if (QAbstractButton *position = AgentPosition->button(options.AgentPosition))
        position->setChecked(true);
    // Signals are blocked so refreshing from Options does not run the handlers that write into
    // Options.
    for (QWidget *w : std::initializer_list<QWidget *> { MessBalloons, SFX, AgentHideCk, HideSecs })
        w->blockSignals(true);
    MessBalloons->setChecked(options.MessBalloons);
    SFX->setChecked(options.SFX);
    AgentHideCk->setChecked(options.AgentHideCk);
    HideSecs->setValue(options.HideSecs);
    for (QWidget *w : std::initializer_list<QWidget *> { MessBalloons, SFX, AgentHideCk, HideSecs })
        w->blockSignals(false);
}

// ---- window events --------------------------------------------------------

void TTTSForm::FormCreate()
{
    // The voice list goes first because FillVoiceList resets Options.VoiceSel to −1; filling it
    // after the slot is selected would wipe that slot's voice.
    FillVoiceList();
    m_engine.hub.RequestDone = true;
    m_engine.hub.CurrentSlot = 1;
    m_engine.slots.SelectSlot(0);
}

void TTTSForm::FormShow()
{
    // Each show clears the chosen character file and starts again from slot 0.
    FillVoiceList();
    m_engine.hub.CurrentSlot = 1;
    m_engine.hub.ProgramOptions.CharacterFile.clear();
    m_engine.slots.SelectSlot(0);
    if (m_shownItem != 0) {
        CharSelect->button(0)->setChecked(true);
        // Going back to slot 0 through CharSelectClick stores the slot that was showing and
        // updates the label.
        CharSelectClick(0);
    }
}

void TTTSForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Only a show the program asks for resets the window.
    if (!event->spontaneous())
        FormShow();
}

void TTTSForm::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// The list is rebuilt from the platform's voices, if any. With no voice list it stays empty and no
// voice is selected.
void TTTSForm::FillVoiceList()
{
    const QSignalBlocker block(VoiceSel);
    VoiceSel->clear();
    m_engine.hub.Options.VoiceSel = -1;
    IVoiceList *voices = m_engine.hub.platform().voices;
    if (!voices)
        return;
    const int count = voices->countEngines();
    // Engines are asked for from 1 to count.
    for (int i = 1; i <= count; ++i) {
        try {
            VoiceSel->addItem(fromBytes(voices->modeName(i)));
        } catch (const std::exception &) {
            // A voice that cannot be asked is left out; the others stay.
        }
    }
    VoiceSel->setCurrentIndex(-1);
}

// ---- handlers -------------------------------------------------------------

void TTTSForm::sayHello(const std::string &greeting, NameFrom from)
{
    // Any exception from looking up the name or from speaking is swallowed. With LiveCharacter as
    // the source and no live character, nothing is said.
    try {
        std::string name;
        if (from == NameFrom::LiveCharacter) {
            if (!m_engine.hub.LiveCharacter)
                return;
            name = m_engine.hub.LiveCharacter->name();
        } else {
            name = m_engine.loader.CharacterDisplayName();
        }
        m_engine.speech.SpeakLine(greeting + name);
    } catch (const std::exception &) {
        // The character could not tell its name: no greeting.
    }
}

void TTTSForm::CharSelectClick(int index)
{
    // Ignored during construction and for ids outside the slot range.
    if (m_creating || index < 0 || index >= int(kSlotNames.size()))
        return;
    try {
        // The shown slot's options are stored before anything changes. On failure the radio goes
        // back to the shown slot and the user sees the error.
        m_engine.slots.StoreSlotOptions(m_engine.hub.CurrentSlot);
    } catch (const std::exception &error) {
        // The switch does not happen: the window keeps showing the slot it shows.
        if (QAbstractButton *shown = CharSelect->button(m_shownItem))
            shown->setChecked(true);
        if (IPrompts *p = prompts())
            p->error(error.what());
        return;
    }
    // Stopping the live character is attempted before the switch, and a failure there does not
    // stop the switch.
    if (m_engine.hub.LiveCharacter) {
        try {
            m_engine.hub.LiveCharacter->stopAll("");
        } catch (const std::exception &) { }
    }
    m_engine.slots.SelectSlot(index);
    m_shownItem = index;
    // For example, slot index i labels the window " Options for <kSlotNames[i]> Character ".
    OptLabel->setText(QStringLiteral(" Options for %1 Character ").arg(kSlotNames[index]));
    m_engine.commands.ExecuteCommand("Show");
    sayHello("Hello \\pau=300\\, I am ", NameFrom::LiveCharacter);
}

void TTTSForm::BrowseBtnClick()
{
    if (m_creating)
        return;
    const Paths &paths = m_engine.hub.paths();
    QStringList patterns;
    // Each file extension becomes a "*" pattern, and the patterns are joined with blanks into one
    // filter.
    for (const std::string &extension : CharacterFileExtensions())
        patterns << "*" + fromBytes(extension);
    const QString filter = "Characters (" + patterns.join(' ') + ")";
    // The user's characters folder and the built-in characters are offered as places.
    QStringList places { fromBytes(paths.charactersDir) };
    for (const std::string &folder : paths.extraCharacterDirs)
        places << fromBytes(folder);
    const QString chosen = m_dialogs.openFileNameWithPlaces(
        this, "Select an Agent Character", fromBytes(CharactersFolder(paths)), filter, places);
    if (chosen.isEmpty())
        return;
    // The path is converted to the file system's encoding, so the length limit is checked in the
    // bytes that are stored.
    const std::string path = QFile::encodeName(chosen).toStdString();
    if (path.size() > kCharacterFileLength) {
        // The slot file holds 180 characters; a cut path would name another file.
        if (IPrompts *p = prompts())
            p->error("The path of " + path + " is longer than "
                + std::to_string(kCharacterFileLength) + " characters. Copy the character into "
                + CharactersFolder(paths) + " and choose it there.");
        return;
    }
    TProgramOptions &program = m_engine.hub.ProgramOptions;
    program.CharacterFile = path;
    // The text box shows only the file's base name, without folder or extension.
    m_engine.hub.Options.AgentSel = StripExtension(FileNameOf(path));
    AgentSel->setText(fromBytes(m_engine.hub.Options.AgentSel));
    // The old character is released before the new one loads from the chosen path with the
    // program's size, balloon and sound settings and the voice selected in the list.
    m_engine.loader.ReleaseCharacter();
    m_engine.loader.LoadCharacter(
        program.Size, path, program.Balloons, program.SoundEffects, VoiceSel->currentIndex());
    m_engine.commands.ExecuteCommand("Show");
    sayHello("Hello, I am ", NameFrom::CharacterFile);
}

void TTTSForm::SayBtnClick()
{
    // The voice selected in the list is applied before the test line is spoken.
    m_engine.loader.SelectVoice(VoiceSel->currentIndex());
    sayHello("Hello, I am ", NameFrom::LiveCharacter);
}

void TTTSForm::ShowPropertySheet()
{
    try {
        IAgentControl *agent = m_engine.hub.platform().agent;
        // A missing control is thrown so it reaches the same "not available" message as a failing
        // one.
        if (!agent)
            throw AgentError("no character control");
        agent->showPropertySheet();
    } catch (const std::exception &) {
        if (IPrompts *p = prompts())
            p->message("Property Sheet Not Available");
    }
}

void TTTSForm::PropBtnClick()
{
    ShowPropertySheet();
}

void TTTSForm::SpCtlBtnClick()
{
    // True means a sound settings program was opened; otherwise the user is told how to get one.
    if (m_dialogs.openSoundSettings())
        return;
    if (IPrompts *p = prompts())
        p->message("No sound settings program was found.\n"
                   "Install one to set the speech and sound levels, for example:\n"
                   "    sudo apt-get install pavucontrol\n"
                   "Voices come from espeak-ng (package espeak-ng-data); pitch, speed and "
                   "volume of each character are set in this window.");
}

void TTTSForm::TTshelpClick()
{
    m_dialogs.showHelp("hpad30");
}

void TTTSForm::DoneBtnClick()
{
    if (m_creating)
        return;
    // Saving is attempted even when storing the slot failed, and both errors, joined by a line
    // break, are reported together.
    std::string problem;
    try {
        m_engine.slots.StoreSlotOptions(m_engine.hub.CurrentSlot);
    } catch (const std::exception &error) {
        problem = error.what();
    }
    try {
        m_engine.slots.SaveOptions();
    } catch (const std::exception &error) {
        problem += (problem.empty() ? "" : "\n") + std::string(error.what());
    }
    // The window closes either way; the user learns that the settings were not kept.
    if (!problem.empty())
        if (IPrompts *p = prompts())
            p->error("The character settings could not be saved:\n" + problem);
    close();
}

} // namespace storvane
