/*
 * Checks the character options window TTTSForm on the simulated engine. Creating it makes the main
 * slot's character live and sets the slider ranges. Choosing a slot button stores the options of
 * the slot shown before loading the chosen one, and a store that fails cancels the switch. Showing
 * the window again goes back to the main slot, and Done stores it. Browse loads a character live
 * without storing it, and the help, properties and speech-panel buttons are also covered. The
 * fixture writes slot 3 before the window exists, so its options are there when the window starts.
 */
#include "guifixture.h"

#include "app/ttsform.h"
#include "slots/slotfile.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <filesystem>

using namespace storvane;
using namespace storvane::testing;

namespace {

/** The character options window over the simulated engine. */
class TTSFormTest : public StoryFormTest
{
protected:
    // Slot 3 differs from the defaults in every setting the switch test checks.
    TTSFormTest()
    {
        TCharacterOptions merlin;
        merlin.CharacterFile = "merlin.vpc";
        merlin.Pitch = 300;
        merlin.Speed = 90;
        merlin.Size = 14;
        merlin.VoiceIndex = 2;
        WriteSlotOptions(hub().paths(), 3, merlin);
        window = std::make_unique<TTTSForm>(engine(), dialogs);
        // Lets the window's first character load finish before any test looks at it.
        sim.clock.runUntilIdle();
    }

    // As a member of the derived fixture, the window is destroyed before the StoryFormTest part it
    // uses.
    std::unique_ptr<TTTSForm> window;
};

} // namespace

TEST_F(TTSFormTest, Creation_MakesTheMainCharacterLive_WithTheDefaultRanges)
{
    EXPECT_EQ(hub().CurrentSlot, 0);
    ASSERT_TRUE(hub().LiveCharacter);
    EXPECT_EQ(hub().LiveCharacter->name(), "genie");
    // The simulated engine offers three voices.
    EXPECT_EQ(window->VoiceSel->count(), 3);
    EXPECT_EQ(window->AgentSel->text(), "genie");

    struct Range
    {
        QSlider *bar;
        int min, max, value;
    };
    // Minimum, maximum and starting value of each slider with the main slot's default options.
    const Range ranges[] = { { window->PitchBar, 1, 400, 100 }, { window->SpeedBar, 50, 230, 155 },
        { window->VolumeBar, 10000, 65535, 65535 }, { window->AgentSizeBar, 0, 20, 10 },
        { window->BackMusicVol, 1, 50000, 25000 } };
    for (const Range &r : ranges) {
        SCOPED_TRACE(r.bar->objectName().toStdString());
        EXPECT_EQ(r.bar->minimum(), r.min);
        EXPECT_EQ(r.bar->maximum(), r.max);
        EXPECT_EQ(r.bar->value(), r.value);
    }
}

TEST_F(TTSFormTest, SlotSwitch_StoresTheShownSlot_AndShowsTheChosenOne)
{
    // Moving the slider sets the hub's speech option directly.
    window->PitchBar->setValue(222);
    EXPECT_EQ(hub().Options.PitchBar.position(), 222) << "the bar is the speech setting";
    // Cleared so that the speech checked later is the new character's greeting.
    sim.agent.clearSpeeches();

    window->CharSelect->button(3)->click();
    sim.clock.runUntilIdle();
    // Before switching, slot 0 was stored with the pitch shown.
    EXPECT_EQ(GetSlotOptions(hub().paths(), 0).Pitch, 222);
    EXPECT_EQ(hub().CurrentSlot, 3);
    // Slot 3 is labelled "Character 4"; the label counts slots from one, and slot 0 is "Main
    // Character".
    EXPECT_EQ(window->OptLabel->text(), " Options for Character 4 Character ");
    EXPECT_EQ(window->PitchBar->value(), 300);
    EXPECT_EQ(window->SpeedBar->value(), 90);
    EXPECT_EQ(window->AgentSizeBar->value(), 14);
    EXPECT_EQ(window->VoiceSel->currentIndex(), 2);
    EXPECT_EQ(window->AgentSel->text(), "merlin");
    EXPECT_EQ(hub().LiveCharacter->name(), "merlin");
    ASSERT_FALSE(spoken().empty());
    EXPECT_EQ(spoken().back(), "Hello \\pau=300\\, I am merlin");

    // The engine moving a setting moves the bar too.
    hub().Options.SpeedBar.setPosition(120);
    EXPECT_EQ(window->SpeedBar->value(), 120);

    // Switching back first stores slot 3 with the speed the engine set, then shows slot 0's stored
    // pitch.
    window->CharSelect->button(0)->click();
    sim.clock.runUntilIdle();
    EXPECT_EQ(GetSlotOptions(hub().paths(), 3).Speed, 120);
    EXPECT_EQ(window->PitchBar->value(), 222);
    EXPECT_EQ(window->OptLabel->text(), " Options for Main Character Character ");
}

TEST_F(TTSFormTest, SlotSwitch_ThatCannotStore_IsReportedAndDoesNotHappen)
{
    const std::string slotFile = SlotFileName(hub().paths());
    std::filesystem::remove(slotFile);
    // A directory in place of the slot file makes storing fail.
    std::filesystem::create_directories(slotFile); // nothing can be written there
    window->CharSelect->button(3)->click();
    // The switch is undone: slot 0 stays current and its button checked again, and exactly one
    // message reports the failure.
    EXPECT_EQ(hub().CurrentSlot, 0);
    EXPECT_TRUE(window->CharSelect->button(0)->isChecked());
    ASSERT_EQ(sim.prompts.messages().size(), 1u);
}

TEST_F(TTSFormTest, Show_ReselectsTheMainCharacter_AndDoneStoresTheSlot)
{
    // Slot 3 is made current, so that showing the window has something to undo.
    window->CharSelect->button(3)->click();
    sim.clock.runUntilIdle();
    window->hide();
    sim.log.clear();
    window->show();
    sim.clock.runUntilIdle();
    EXPECT_EQ(hub().CurrentSlot, 0);
    EXPECT_TRUE(window->CharSelect->button(0)->isChecked());
    EXPECT_THAT(calls({ "load" }), ::testing::SizeIs(::testing::Ge(1u)))
        << "reloaded even when live";

    window->SpeedBar->setValue(200);
    // Done hides the window and stores the slot shown, with the new speed, and writes the options
    // file.
    window->DoneBtn->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(GetSlotOptions(hub().paths(), 0).Speed, 200);
    EXPECT_TRUE(FileExists(OptionsFileName(hub().paths())));
}

TEST_F(TTSFormTest, Browse_LoadsTheChosenCharacter_StoredOnlyByDone)
{
    dialogs.answer(QString::fromStdString(m_dir.file("characters/merlin.vpc")));
    // The chosen file is loaded live but not stored in the slot yet.
    window->BrowseBtn->click();
    sim.clock.runUntilIdle();
    // The user's characters folder is offered as a place, beside the built-in characters.
    EXPECT_TRUE(dialogs.lastPlaces.contains(QString::fromStdString(hub().paths().charactersDir)));
    EXPECT_EQ(hub().LiveCharacter->name(), "merlin");
    EXPECT_EQ(window->AgentSel->text(), "merlin");
    // The slot still holds its earlier file until Done.
    EXPECT_NE(GetSlotOptions(hub().paths(), 0).CharacterFile, m_dir.file("characters/merlin.vpc"));
    window->DoneBtnClick();
    EXPECT_EQ(GetSlotOptions(hub().paths(), 0).CharacterFile, m_dir.file("characters/merlin.vpc"));
}

TEST_F(TTSFormTest, HelpPropertiesAndSpeechPanel)
{
    // The help button asks for this topic.
    window->TTshelp->click();
    EXPECT_EQ(dialogs.helpTopics, QStringList { "hpad30" });

    // The properties button opens the engine's property sheet once.
    window->PropBtn->click();
    EXPECT_THAT(calls({ "propertysheet" }), ::testing::SizeIs(1));

    // While the sound settings program is missing, the button reports it by name.
    window->SpCtlBtn->click();
    ASSERT_EQ(sim.prompts.messages().size(), 1u);
    EXPECT_THAT(sim.prompts.messages()[0], ::testing::HasSubstr("pavucontrol"));
    // Once it is installed, the button opens it with no message.
    dialogs.soundSettingsInstalled = true;
    window->SpCtlBtn->click();
    EXPECT_EQ(sim.prompts.messages().size(), 1u);
}
