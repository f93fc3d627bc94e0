/*
 * Tests the audio window's list of mixer lines against a simulated mixer, and checks that the
 * network window is a separate window that stays hidden. The fixture builds one card with a
 * Speakers destination holding Wave and Mic, and a Recording destination holding Line In. Each
 * test wraps that device in OutputVolumes and builds the form from it. shown() flattens the tree
 * into strings, so one assertion compares the whole list.
 */
#include "app/audioform.h"
#include "app/netform.h"
#include "qtapp.h"
#include "sim/simmixer.h"
#include "slots/options.h"
#include "slots/outputvolumes.h"

#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace storvane;
using namespace storvane::testing;
using ::testing::ElementsAre;

namespace {

/** The window's list, one entry per line: its columns joined by "|", sources indented. */
std::vector<std::string> shown(const TAudioForm &form)
{
    std::vector<std::string> rows;
    // Each row is the item's columns joined by "|", so an empty column shows as nothing between
    // two bars, as in "Mic|12000||yes".
    const auto add = [&rows](const QTreeWidgetItem *item, const std::string &indent) {
        QStringList columns;
        for (int c = 0; c < item->columnCount(); ++c)
            columns << item->text(c);
        rows.push_back(indent + columns.join('|').toStdString());
    };
    const QTreeWidget &tree = *form.lines();
    // Only two levels are walked: top-level items and their direct children, which get two spaces
    // of indent.
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = tree.topLevelItem(i);
        add(top, "");
        for (int k = 0; k < top->childCount(); ++k)
            add(top->child(k), "  ");
    }
    return rows;
}

class AudioWindow : public ::testing::Test
{
protected:
    AudioWindow()
    {
        EnsureApplication();
        mixer.clear();
        const int card = mixer.addDevice("Card A");
        const int speakers = mixer.addDestination(card, "Speakers", true);
        // With -1 in the source place the level goes on Speakers itself, which the first test
        // reads back as "Speakers|50000|50000|".
        mixer.addVolumeAndMute(card, speakers, -1, 50000);
        const int wave = mixer.addSource(card, speakers, "Wave");
        mixer.addVolumeAndMute(card, speakers, wave, 40000);
        const int mic = mixer.addSource(card, speakers, "Mic", 1);
        // The trailing true goes with Mic's row showing an empty second level column and "yes" in
        // the last one.
        mixer.addVolumeAndMute(card, speakers, mic, 12000, true);
        const int recording = mixer.addDestination(card, "Recording", false);
        const int line = mixer.addSource(card, recording, "Line In");
        mixer.addVolumeAndMute(card, recording, line, 300);
    }

    SimMixerDevice mixer;
    TProgramOptions options;
};

TEST_F(AudioWindow, ShowingItListsTheMixersLinesWithTheirLevels_SourcesUnderTheirDestination)
{
    OutputVolumes volumes(&mixer, options);
    TAudioForm form(volumes);
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.lines()->topLevelItemCount(), 0) << "nothing is read before it shows";

    form.show();
    ASSERT_NE(volumes.mixer(), nullptr) << "showing opens the mixer";
    // Card A has no levels of its own and shows 0 in both level columns.
    EXPECT_THAT(shown(form),
        ElementsAre("Card A|0|0|", "Speakers|50000|50000|", "  Wave|40000|40000|",
            "  Mic|12000||yes", "Recording|0|0|", "  Line In|300|300|"));
    // Row 1 is Speakers: a destination is shown expanded, with its sources visible.
    EXPECT_TRUE(form.lines()->topLevelItem(1)->isExpanded());

    // Shown again, the list is made anew, not added to.
    form.hide();
    form.show();
    EXPECT_EQ(shown(form).size(), 6u);
}

TEST_F(AudioWindow, WithoutAMixerDeviceItSaysSo_AndListsTheLinesOnceTheDeviceOpens)
{
    // While opening fails, showing gives a single placeholder row; showing again after the failure
    // is cleared retries the open and lists all six lines.
    mixer.setFailOpen(true);
    OutputVolumes volumes(&mixer, options);
    TAudioForm form(volumes);
    form.show();
    EXPECT_THAT(shown(form), ElementsAre("No mixer device"));

    mixer.setFailOpen(false);
    form.hide();
    form.show();
    EXPECT_EQ(shown(form).front(), "Card A|0|0|");
    EXPECT_EQ(shown(form).size(), 6u);

    // A null device gives the same placeholder as a device that fails to open.
    OutputVolumes none(nullptr, options);
    TAudioForm noDevice(none);
    noDevice.show();
    EXPECT_THAT(shown(noDevice), ElementsAre("No mixer device"));
}

TEST(NetWindow, IsAWindowOfItsOwnThatStaysHidden)
{
    EnsureApplication();
    TNetForm form;
    QApplication::processEvents();
    EXPECT_TRUE(form.isWindow());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Network File Access");
}

} // namespace
