/*
 * Checks AcsDecompress against a fixed packed example, against round trips of several data sets
 * through the test-side AcsCompress, and against damaged streams. unpack hides the
 * pointer-and-size call and hands back whatever output was produced, with success on ok. The
 * damaged cases expect a failure whose message contains a given phrase, so the wording of those
 * messages is part of what is tested.
 */
#include "acs/acswriter.h"

#include "stagemodel/acsdecompressor.h"

#include <gtest/gtest.h>

#include <random>

using namespace storvane;
using namespace storvane::testing;

namespace {

// The output is returned even on failure, so callers may ignore it and look only at ok and error.
std::vector<uint8_t> unpack(
    const std::vector<uint8_t> &packed, size_t expected, bool &ok, std::string &error)
{
    std::vector<uint8_t> out;
    ok = AcsDecompress(packed.data(), packed.size(), expected, out, error);
    return out;
}

} // namespace

// The format description's own worked example: a region header of 32 bytes.
TEST(AcsDecompress, WorkedExample_UnpacksToTheRegionHeader)
{
    const std::vector<uint8_t> packed = { 0x00, 0x40, 0x00, 0x04, 0x10, 0xD0, 0x90, 0x80, 0x42,
        0xED, 0x98, 0x01, 0xB7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    const std::vector<uint8_t> expected = { 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0xA8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
    bool ok = false;
    std::string error;
    EXPECT_EQ(unpack(packed, 32, ok, error), expected);
    EXPECT_TRUE(ok) << error;
}

struct RoundTrip
{
    const char *name;
    std::vector<uint8_t> data;
};

class AcsDecompressRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

// Literal-only and copy-based packings of data that needs every offset width and the
// longest lengths come back byte for byte.
TEST_P(AcsDecompressRoundTrip, PackedDataComesBackExactly)
{
    const auto &data = GetParam().data;
    // Each data set is packed twice, literals only (false) and with back-references (true), so
    // both decoder paths see the same bytes.
    for (bool copies : { false, true }) {
        const auto packed = AcsCompress(data, copies);
        bool ok = false;
        std::string error;
        EXPECT_EQ(unpack(packed, data.size(), ok, error), data) << "copies " << copies;
        EXPECT_TRUE(ok) << error;
    }
}

// Deterministic for a given seed; each byte is the low eight bits of one mt19937 draw, so longer
// repeats are rare and the packer emits mostly literals.
std::vector<uint8_t> noise(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    for (auto &b : out)
        b = uint8_t(random());
    return out;
}

std::vector<uint8_t> farRepeats()
{
    // Noise with blocks seen again 7000 bytes later (a 20-bit offset), 600 later (12 bits)
    // and 70 later (9 bits), each block found nowhere else.
    std::vector<uint8_t> out = noise(7100, 3);
    const auto copy = [&](size_t from, size_t to, size_t n) {
        // Casts to long because iterator arithmetic takes a signed difference type.
        std::copy(out.begin() + long(from), out.begin() + long(from + n), out.begin() + long(to));
    };
    copy(0, 7000, 40);
    copy(1000, 1600, 40);
    copy(100, 170, 40);
    return out;
}

// LongRun is longer than the packer's 4096-byte maximum copy, so it needs several back-to-back
// copies at offset 1; the lambda names each instance after its param name.
INSTANTIATE_TEST_SUITE_P(Data, AcsDecompressRoundTrip,
    ::testing::Values(RoundTrip { "OneByte", { 7 } },
        RoundTrip { "LongRun", std::vector<uint8_t>(9000, 0xAB) },
        RoundTrip { "Noise", noise(3000, 1) }, RoundTrip { "FarRepeats", farRepeats() }),
    [](const auto &info) { return info.param.name; });

TEST(AcsDecompress, DamagedStreams_StopWithAReasonInsteadOfOverrunning)
{
    const std::vector<uint8_t> data(300, 0x55);
    const auto packed = AcsCompress(data, true);
    const auto literal = AcsCompress({ 1, 2, 3, 4 }, false);
    struct Case
    {
        const char *what;
        std::vector<uint8_t> packed;
        size_t expected;
        const char *reason;
    };
    std::vector<uint8_t> noEnd = packed;
    // Drops the six 0xFF bytes that BitWriter::finish appends after the last sequence, leaving a
    // stream with no end mark.
    noEnd.resize(noEnd.size() - 6);
    const Case cases[] = {
        { "copy larger than expected", packed, 100, "more than the 100 bytes" },
        { "literal past the end", literal, 3, "more than the 3 bytes" },
        { "shorter than expected", literal, 5, "4 bytes instead of 5" },
        { "no end mark", noEnd, 300, "ends before" },
        // First sequence is a copy: nothing to copy from yet.
        { "copy before the start", { 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF }, 10,
            "before its start" },
        // A copy from offset 1 whose length field has twelve ones in a row.
        { "length field too long", { 0x00, 0x01, 0xFF, 0xFF, 0xFF }, 100, "too long" },
        { "claims far too much", literal, size_t(1) << 40, "far more" },
        { "empty", {}, 4, "empty" },
    };
    for (const Case &c : cases) {
        // Starts true so that a call which never reports failure is caught.
        bool ok = true;
        std::string error;
        unpack(c.packed, c.expected, ok, error);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}
