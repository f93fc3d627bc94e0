/*
 * Checks WavFileWriter, which takes a rate and a channel count, is opened on a target path, is fed
 * frames in blocks and is then finished; the result is read back with libsndfile and compared
 * sample for sample. The tests also expect that the target path holds nothing new until finish
 * succeeds, that a writer discarded or destroyed without finish leaves the earlier file as it was,
 * and that no other file stays in the folder.
 */
#include "export/wavwriter.h"
#include "tempdir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

using namespace storvane;
using namespace storvane::testing;

namespace {

struct Format
{
    int rate;
    int channels;

    std::string name() const
    {
        return std::to_string(rate) + "Hz" + (channels == 2 ? "Stereo" : "Mono");
    }
};

// Lets GoogleTest print a parameter as its name in failure messages instead of as raw bytes.
void PrintTo(const Format &format, std::ostream *out)
{
    *out << format.name();
}

class WavWriterTest : public ::testing::TestWithParam<Format>
{
};

/** Written in uneven blocks, the file reads back through libsndfile sample for sample. */
TEST_P(WavWriterTest, TheFileReadsBackAsWritten)
{
    const Format format = GetParam();
    TempDir dir;
    std::vector<int16_t> samples;
    // The factor 7919 spreads the values over the whole 16-bit range: i = 1 gives 7919 - 32768 =
    // -24849.
    for (int i = 0; i < 5000 * format.channels; ++i)
        samples.push_back(int16_t((i * 7919) % 65536 - 32768));

    WavFileWriter writer(format.rate, format.channels);
    std::string error;
    ASSERT_TRUE(writer.open(dir.file("out.wav"), error)) << error;
    int written = 0;
    // Blocks of 1, 999 and 4000 frames add up to the 5000 frames made above; the pointer moves by
    // frames times channels.
    for (int block : { 1, 999, 4000 }) {
        ASSERT_TRUE(writer.write(samples.data() + written * format.channels, block, error))
            << error;
        written += block;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav"))) << "nothing shows before finish";
    ASSERT_TRUE(writer.finish(error)) << error;

    SF_INFO info {};
    SNDFILE *file = sf_open(dir.file("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.samplerate, format.rate);
    EXPECT_EQ(info.channels, format.channels);
    ASSERT_EQ(info.frames, 5000);
    std::vector<int16_t> read(samples.size());
    EXPECT_EQ(sf_readf_short(file, read.data(), info.frames), 5000);
    sf_close(file);
    EXPECT_EQ(read, samples);
    // A single entry in the folder means the writer left no temporary file beside out.wav.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavWriterTest,
    ::testing::Values(Format { 44100, 2 }, Format { 22050, 1 }),
    [](const ::testing::TestParamInfo<Format> &info) { return info.param.name(); });

TEST(WavWriter, ARenderingNotFinishedLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    // discard() is called in one pass and not in the other; in both, the writer goes out of scope
    // without finish.
    for (const bool discard : { true, false }) {
        dir.write("out.wav", "the old rendering");
        {
            WavFileWriter writer(44100, 2);
            std::string error;
            ASSERT_TRUE(writer.open(dir.file("out.wav"), error)) << error;
            const int16_t frame[2] = { 1000, -1000 };
            ASSERT_TRUE(writer.write(frame, 1, error)) << error;
            if (discard)
                writer.discard();
        }
        std::ifstream file(dir.file("out.wav"));
        // The old contents must survive even though open and write succeeded.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "the old rendering")
            << discard;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << discard;
    }
}

} // namespace
