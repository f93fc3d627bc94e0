#include "app/wavrender.h"
#include "enginefixture.h"

#include <sstream>

using namespace storvane;
using namespace storvane::testing;
using ::testing::HasSubstr;

namespace {

/**
 * A reading longer than a WAV file can hold (about 6 h 45 min) is refused
 * once it gets there, with the old file left alone. The limit is lowered to
 * a second here so the test need not render hours of sound.
 */
TEST(WavLimit, AReadingLongerThanTheFileCanHoldFailsAndLeavesTheOldFileAlone)
{
    TempDir dir;
    dir.write("story.vpz", "Hello there, this sentence takes a good second to say.\r\n");
    dir.write("old.wav", "previous contents");
    Paths paths;
    paths.appDir = dir.path();
    paths.charactersDir = dir.path() + "characters/";
    paths.extraCharacterDirs = { STORVANE_TEST_DATA "/../../data/characters/" };

    const int64_t oneSecond = 44100;
    std::ostringstream err;
    EXPECT_EQ(
        RunWav(dir.file("old.wav"), dir.file("story.vpz"), paths, err, nullptr, oneSecond), 1);
    EXPECT_THAT(err.str(), HasSubstr("longer than a WAV file can hold"));
    EXPECT_THAT(err.str(), HasSubstr("story.vpz"));
    std::string data, error;
    ASSERT_TRUE(ReadWholeFile(dir.file("old.wav"), data, error));
    EXPECT_EQ(data, "previous contents");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "old.wav", "story.vpz" }))
        << "no temporary file is left";

    // Ten seconds are enough for the same story.
    WavRenderResult result;
    err.str({});
    EXPECT_EQ(
        RunWav(dir.file("old.wav"), dir.file("story.vpz"), paths, err, &result, 10 * oneSecond), 0)
        << err.str();
    EXPECT_GT(result.frames, oneSecond);
    EXPECT_LE(result.frames, 10 * oneSecond);
}

} // namespace
