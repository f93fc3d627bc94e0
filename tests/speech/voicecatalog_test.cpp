/*
 * Exercises the voice-catalog cache file, the data stamp that keys it, and StderrFilter, which
 * intercepts what is written to file descriptor 2. SaveVoiceCatalog writes a catalog under a
 * stamp. LoadVoiceCatalog accepts it only for that same stamp and a well-formed file.
 * EspeakDataStamp builds a stamp from a version string and a data folder. The stderr tests
 * redirect descriptor 2 into a temporary file to see what the filter let through.
 */
#include "speech/stderrfilter.h"
#include "speech/voicecatalog.h"
#include "tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

namespace fs = std::filesystem;

// Three voices with distinct last fields and one UTF-8 name, so a round trip must keep non-ASCII
// bytes. The literal is split because a hex escape would otherwise swallow the following "a" as
// one more hex digit.
EspeakVoiceCatalog sampleCatalog()
{
    EspeakVoiceCatalog c;
    c.voices = { { "gmw/en-US", "English_(America)", "en-us", 1 }, { "zlw/pl", "Polish", "pl", 0 },
        { "roa/fr",
            "Fran\xC3\xA7"
            "ais",
            "fr-fr", 2 } };
    c.variants = { "m2", "f1", "whisperf" };
    return c;
}

/** Everything written to file descriptor 2 while body runs, read back from a file. */
std::string stderrOf(const std::function<void()> &body)
{
    TempDir dir;
    const std::string file = dir.file("err.txt");
    // Flushing stdio before redirecting, and again before restoring, makes buffered stderr output
    // land on the descriptor that was current when it was written.
    std::fflush(stderr);
    // dup keeps the original stderr open so that dup2 can put it back on descriptor 2 afterwards.
    // The temporary descriptor is closed once descriptor 2 refers to the file.
    const int saved = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The file is read only after descriptor 2 is restored, so everything body wrote is already in
    // it.
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(VoiceCatalogTest, KeptCatalogReadsBack_OnlyUnderItsOwnStamp)
{
    TempDir dir;
    const std::string file = dir.file("cache/storvane/voices.txt");
    const EspeakVoiceCatalog kept = sampleCatalog();
    SaveVoiceCatalog(file, "1.51|/data|100|3", kept);

    EspeakVoiceCatalog read;
    ASSERT_TRUE(LoadVoiceCatalog(file, "1.51|/data|100|3", read));
    EXPECT_EQ(read, kept);

    // Each stamp differs from the saved one in one field, or is empty. None may load, and a
    // refused load leaves the output catalog empty.
    const char *otherData[] = { "1.52|/data|100|3", "1.51|/other|100|3", "1.51|/data|101|3", "" };
    for (const char *stamp : otherData) {
        EspeakVoiceCatalog untouched;
        EXPECT_FALSE(LoadVoiceCatalog(file, stamp, untouched)) << stamp;
        EXPECT_TRUE(untouched.voices.empty());
    }
}

TEST(VoiceCatalogTest, DamagedOrCutShortFile_IsNotTaken)
{
    TempDir dir;
    const std::string file = dir.file("voices.txt");
    SaveVoiceCatalog(file, "s", sampleCatalog());
    std::string whole;
    {
        std::ifstream in(file);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Assumes the saved text ends in "end\n": dropping its last four bytes and appending a line
    // gives a file with one bad entry before a proper end. The first case cuts at the last
    // "voice\t".
    const std::pair<const char *, std::string> damaged[] = {
        { "cut before its end", whole.substr(0, whole.rfind("voice\t")) },
        { "unknown line", whole.substr(0, whole.size() - 4) + "frob\t1\nend\n" },
        { "voice missing fields", whole.substr(0, whole.size() - 4) + "voice\t1\tx\nend\n" },
        { "other header", "storvane something else\n" + whole.substr(whole.find('\n') + 1) },
        { "empty", "" },
    };
    for (const auto &[situation, text] : damaged) {
        // The temporary stream is flushed and closed at the end of this statement, before the load
        // opens the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        EspeakVoiceCatalog read;
        EXPECT_FALSE(LoadVoiceCatalog(file, "s", read)) << situation;
    }
}

TEST(VoiceCatalogTest, DataStamp_ChangesWhenAFolderOfTheDataChanges)
{
    TempDir dir;
    fs::create_directories(dir.file("data/lang/gmw"));
    const std::string before = EspeakDataStamp("1.51", dir.file("data"));
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(EspeakDataStamp("1.51", dir.file("data")), before) << "same data, same stamp";
    EXPECT_NE(EspeakDataStamp("1.52", dir.file("data")), before);

    // A package adding a language deep in the tree.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A file added two folders deep must change the stamp; the pause before this write separates
    // it in time from the first stamp.
    dir.write("data/lang/gmw/en-GB-x-new", "name new\n");
    EXPECT_NE(EspeakDataStamp("1.51", dir.file("data")), before);
    EXPECT_EQ(EspeakDataStamp("1.51", dir.file("missing")), "");
}

TEST(StderrFilterTest, DropsOnlyTheLinesItIsToldTo_AndPassesTheRestInOrder)
{
    const std::string seen = stderrOf([] {
        // The predicate decides per line and true keeps the line, so every line IsEspeakNotice
        // recognises is dropped and all others pass.
        StderrFilter filter([](const std::string &line) { return !IsEspeakNotice(line); });
        std::fprintf(stderr, "Full dictionary is not installed for 'be'\n");
        std::fprintf(stderr, "Error: cannot read phontab\n");
        // More than a pipe holds: the filter must keep reading while the library writes.
        const std::string big(100000, 'x');
        std::fprintf(
            stderr, "Full dictionary is not installed for 'ru'\n%s\nlast words", big.c_str());
    });
    // Both notices are gone and the rest arrives in write order. The final text, which has no
    // newline, still comes out once the filter is destroyed at the end of the lambda.
    EXPECT_EQ(seen, "Error: cannot read phontab\n" + std::string(100000, 'x') + "\nlast words");
}

TEST(StderrFilterTest, WithStandardErrorClosed_LeavesItClosed)
{
    // Flushes before closing descriptor 2 so nothing buffered is written after the close.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::close(2);
    {
        // POSIX gives a new descriptor the lowest free number, so with 2 closed, a pipe opened by
        // the filter could become descriptor 2; the check after this block shows it did not stay
        // there.
        StderrFilter filter([](const std::string &) { return true; });
        std::fprintf(stderr, "nowhere to go\n");
    }
    // fcntl with F_GETFD fails on a descriptor that is not open, so a negative result means
    // descriptor 2 is still closed.
    const bool stillClosed = ::fcntl(2, F_GETFD) < 0;
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_TRUE(stillClosed) << "the filter's pipe must not take standard error's place";
}
