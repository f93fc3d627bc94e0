// Sound files whose headers claim more than they hold. This test program counts the largest
// single allocation of its own, so it stands apart from the other audio tests.
#include "audio/soundfiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_largest { 0 };

} // namespace

void *operator new(size_t size)
{
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// GCC takes free() inside a replaced operator delete for a mismatch; this pair is malloc/free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}

namespace storvane {
namespace {

const std::string Data = std::string(STORVANE_TEST_DATA) + "/audio/";

TEST(SoundFiles, AHeaderClaimingHoursCostsOnlyTheSoundThatIsThere)
{
    // 260 bytes of FLAC: 80 stereo frames of sound, a header that claims 86 million frames
    // (three hours at 8000 Hz). Decoding it once asked for 344 MB up front.
    SoundFiles files;
    PcmClip clip;
    std::string error;
    g_largest = 0;
    ASSERT_TRUE(files.decode(Data + "forged-length.flac", clip, error)) << error;
    EXPECT_LT(g_largest.load(), size_t(16) << 20);
    EXPECT_EQ(clip.sampleRate, 8000);
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.samples.size(), 80u * 2);
}

} // namespace
} // namespace storvane
