#include "guifixture.h"

#include "app/recovery.h"
#include "app/signalclose.h"

using namespace storvane;
using namespace storvane::testing;

// A logout closes the editor with nobody there to answer: unsaved text goes to the recovery
// copy and the window closes without a question; an unchanged story leaves no copy.
TEST_F(StoryFormTest, TerminationClose_KeepsUnsavedTextAndClosesWithoutAsking)
{
    const std::string settings = m_dir.path() + "app/";
    struct Row
    {
        const char *situation;
        bool modify;
    };
    for (const Row row : { Row { "unchanged", false }, Row { "changed", true } }) {
        SCOPED_TRACE(row.situation);
        for (const FoundRecoveryCopy &copy : FindRecoveryCopies(settings))
            RemoveRecoveryCopy(copy.path);
        form = std::make_unique<TStoryForm>(engine(), dialogs);
        form->show();
        if (row.modify)
            memo().setPlainText(QString::fromUtf8("line one\nd\xC3\xA9j\xC3\xA0 vu \\pit=200\\"));
        ASSERT_EQ(form->StoryModified(), row.modify);

        CloseForTermination(*form);

        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(sim.prompts.messages().empty()) << "nothing may be asked";
        const std::vector<FoundRecoveryCopy> copies = FindRecoveryCopies(settings);
        ASSERT_EQ(copies.size(), row.modify ? 1u : 0u);
        if (row.modify) {
            EXPECT_EQ(copies[0].path, form->recoveryFile()) << "the window's own copy";
            EXPECT_EQ(copies[0].record.text, "line one\nd\xC3\xA9j\xC3\xA0 vu \\pit=200\\");
            EXPECT_EQ(copies[0].record.storyPath, "")
                << "a story never saved has no file of its own";
        }
    }
}
