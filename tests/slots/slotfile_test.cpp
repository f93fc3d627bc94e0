/*
 * Tests the per-slot character options file and the program options file through their public
 * functions. Each test gets a temporary settings folder from the fixture, may plant a slot file
 * there, then reads slots back with GetSlotOptions and compares them with DefaultSlotOptions.
 * Record encoding is pinned byte for byte against fixture files. A written slot file is expected
 * to hold seven 264-byte records, keep any extra records and read torn or missing ones as
 * defaults. Failed writes must raise SlotFileError and leave the old files unchanged, and default
 * characters come from the characters folders in name order, skipping entries that cannot be
 * loaded.
 */
#include "common/files.h"
#include "enginefixture.h"
#include "filesizelimit.h"
#include "slots/slotfile.h"

#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>

using namespace storvane;
using namespace storvane::testing;

namespace {

// Reads a file from the test data characters folder. On failure it records a test failure with the
// error text but still returns what data holds, so the calling test goes on with possibly empty
// bytes.
std::string fixture(const std::string &name)
{
    std::string data;
    std::string error;
    EXPECT_TRUE(ReadWholeFile(std::string(STORVANE_TEST_DATA) + "/characters/" + name, data, error))
        << error;
    return data;
}

class SlotFileTest : public ::testing::Test
{
protected:
    // Seeds the user's characters folder with two character entries and a text file. "alpha.ACS"
    // sorts before "zeta.vpc", and its upper-case extension is still accepted, which is why the
    // tests below expect it as the default.
    SlotFileTest()
    {
        m_dir.write("characters/zeta.vpc", "x");
        m_dir.write("characters/alpha.ACS", "x");
        m_dir.write("characters/notes.txt", "x");
        m_paths.appDir = m_dir.path();
        // Every path here is built by appending to m_dir.path(), so it ends in a separator, and
        // charactersDir keeps a trailing one as well.
        m_paths.charactersDir = m_dir.path() + "characters/";
    }
    // The result of ReadWholeFile is ignored, so a missing or unreadable slot file comes back as
    // an empty string, which the size checks then catch.
    std::string slotFile() const
    {
        std::string data;
        std::string error;
        ReadWholeFile(SlotFileName(m_paths), data, error);
        return data;
    }
    TempDir m_dir;
    Paths m_paths;
};

// Every field gets a non-default value. Encoding must reproduce the fixture exactly, and decoding
// the fixture must give the same options back, so both directions of the layout are fixed.
TEST_F(SlotFileTest, RecordsMatchTheFileLayoutByteForByte)
{
    TCharacterOptions options;
    options.Pitch = 120;
    options.Volume = 30000;
    options.Speed = 90;
    options.VoiceIndex = 2;
    options.Position = 1;
    options.CharacterFile = "C:\\chars\\merlin.acs";
    options.Balloons = 0;
    options.SoundEffects = 1;
    options.Size = 15;
    options.HideSeconds = 30;
    const std::string expected = fixture("slot-record.bin");
    EXPECT_EQ(EncodeCharacterOptions(options), expected);
    EXPECT_EQ(DecodeCharacterOptions(expected.data()), options);
}

// With no slot file, every field comes from the defaults. The character is the first entry found
// in name order, so "alpha.ACS" wins and "notes.txt" is never a candidate.
TEST_F(SlotFileTest, NoFileGivesTheDefaultsWithTheFirstCharacterFound)
{
    const TCharacterOptions options = GetSlotOptions(m_paths, 3);
    EXPECT_EQ(options.Pitch, 100);
    EXPECT_EQ(options.Volume, 65535);
    EXPECT_EQ(options.Speed, 155);
    EXPECT_EQ(options.VoiceIndex, 0);
    EXPECT_EQ(options.Position, 4);
    EXPECT_EQ(options.Size, 10);
    EXPECT_EQ(options.HideSeconds, 10);
    EXPECT_EQ(options.Balloons, 1);
    EXPECT_EQ(options.SoundEffects, 1);
    EXPECT_EQ(options.CharacterFile, "alpha.ACS");
    EXPECT_FALSE(FileExists(SlotFileName(m_paths))); // reading creates nothing
}

// Writing slot 6 into a missing file has to create the whole file. 1848 is 7 × 264, so slot 6 is
// the last record, and slots 0 to 5 must read back as defaults.
TEST_F(SlotFileTest, StoringCreatesSevenRecordsAndOverwritesOnlyItsOwn)
{
    TCharacterOptions options;
    options.Pitch = 333;
    WriteSlotOptions(m_paths, 6, options);
    const std::string data = slotFile();
    ASSERT_EQ(data.size(), 1848u);
    EXPECT_EQ(GetSlotOptions(m_paths, 6).Pitch, 333);
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(GetSlotOptions(m_paths, slot), DefaultSlotOptions(m_paths)) << slot;
}

TEST_F(SlotFileTest, ShortAndDamagedFilesLoseNothingThatWasStored)
{
    m_dir.write("storvane.vpf", fixture("three-slots-damaged.vpf"));
    // Missing records read as defaults; a damaged length byte is held to the field.
    EXPECT_EQ(GetSlotOptions(m_paths, 5), DefaultSlotOptions(m_paths));
    // A length byte larger than the field would run past it, so the read caps the name at
    // kCharacterFileLength.
    EXPECT_EQ(GetSlotOptions(m_paths, 1).CharacterFile.size(), kCharacterFileLength);
    // A negative slot number reads as the defaults rather than failing.
    EXPECT_EQ(GetSlotOptions(m_paths, -1), DefaultSlotOptions(m_paths));

    TCharacterOptions options;
    options.Speed = 77;
    // Slot 5 lies past the end of the short file, so storing it pads the file out to seven records
    // while the slots already stored keep their values.
    WriteSlotOptions(m_paths, 5, options);
    ASSERT_EQ(slotFile().size(), 1848u);
    EXPECT_EQ(GetSlotOptions(m_paths, 5).Speed, 77);
    EXPECT_EQ(GetSlotOptions(m_paths, 0).Pitch, 120); // the stored slots are still there
    EXPECT_EQ(GetSlotOptions(m_paths, 2).Pitch, 120);
}

TEST_F(SlotFileTest, EmptyAndOversizedFilesReadAndStoreSafely)
{
    // An empty file reads as defaults, and storing into it rewrites it as the full seven records.
    m_dir.write("storvane.vpf", "");
    EXPECT_EQ(GetSlotOptions(m_paths, 0), DefaultSlotOptions(m_paths));
    WriteSlotOptions(m_paths, 0, TCharacterOptions());
    EXPECT_EQ(slotFile().size(), 1848u);

    // Records beyond the seventh (from some other version) are kept as they are.
    std::string big;
    // Nine copies of the 264-byte record make a 2376-byte file. Slot 8 lies past the seven-slot
    // window yet reads its stored pitch of 120, and writing slot 3 must leave the length at 2376
    // with slot 8 untouched.
    for (int i = 0; i < 9; ++i)
        big += fixture("slot-record.bin");
    m_dir.write("storvane.vpf", big);
    EXPECT_EQ(GetSlotOptions(m_paths, 8).Pitch, 120);
    TCharacterOptions options;
    options.Pitch = 1;
    WriteSlotOptions(m_paths, 3, options);
    EXPECT_EQ(slotFile().size(), 9u * 264u);
    EXPECT_EQ(GetSlotOptions(m_paths, 3).Pitch, 1);
    EXPECT_EQ(GetSlotOptions(m_paths, 8).Pitch, 120);
}

TEST_F(SlotFileTest, ATornRecordAndSlotsOutsideTheWindowWriteNothingWrong)
{
    // The text appended is 13 bytes, so the file is 277 bytes: slot 0 whole and slot 1 torn. Slot
    // 10 is beyond both the file and the window, so writing it changes nothing, while writing slot
    // 1 replaces the torn tail and pads the file to 1848.
    m_dir.write("storvane.vpf", fixture("slot-record.bin") + "half a record");
    EXPECT_EQ(GetSlotOptions(m_paths, 1), DefaultSlotOptions(m_paths));
    WriteSlotOptions(m_paths, 10, TCharacterOptions());
    EXPECT_EQ(slotFile().size(), 264u + 13u); // untouched
    WriteSlotOptions(m_paths, 1, TCharacterOptions());
    EXPECT_EQ(slotFile().size(), 1848u);
    EXPECT_EQ(GetSlotOptions(m_paths, 0).Pitch, 120);
}

TEST_F(SlotFileTest, AFailedWriteRaisesAndKeepsTheOldFiles)
{
    TCharacterOptions slot;
    slot.Pitch = 120;
    // Both files are first written normally, and their bytes are saved as the state the failed
    // writes must leave behind.
    WriteSlotOptions(m_paths, 0, slot);
    TProgramOptions program;
    program.Size = 12;
    SaveOptions(m_paths, program);
    const std::string oldSlots = slotFile();
    std::string oldOptions;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(OptionsFileName(m_paths), oldOptions, error)) << error;

    // The disk fills up part of the way through each write.
    bool slotRaised = false;
    bool optionsRaised = false;
    {
        // The slot file (1848 bytes) and the options file (576) both exceed 100, so each write is
        // cut short inside this scope. The ASSERT on active() stops the test where the limit
        // cannot be set, rather than letting it pass with writes that never fail.
        const FileSizeLimit diskFull(100);
        ASSERT_TRUE(diskFull.active());
        slot.Pitch = 1;
        program.Size = 1;
        try {
            WriteSlotOptions(m_paths, 0, slot);
        } catch (const SlotFileError &) {
            slotRaised = true;
        }
        try {
            SaveOptions(m_paths, program);
        } catch (const SlotFileError &) {
            optionsRaised = true;
        }
    }
    EXPECT_TRUE(slotRaised);
    EXPECT_TRUE(optionsRaised);
    // Both files must match their earlier bytes exactly, so a write that fails part of the way may
    // not leave a partial file in place.
    EXPECT_EQ(slotFile(), oldSlots);
    std::string options;
    ASSERT_TRUE(ReadWholeFile(OptionsFileName(m_paths), options, error)) << error;
    EXPECT_EQ(options, oldOptions);
    EXPECT_EQ(GetSlotOptions(m_paths, 0).Pitch, 120);

    // A folder in the file's place, and a missing settings folder, raise too.
    std::filesystem::remove(OptionsFileName(m_paths));
    // A directory now occupies the options file's path, so saving cannot replace it.
    std::filesystem::create_directories(OptionsFileName(m_paths));
    EXPECT_THROW(SaveOptions(m_paths, program), SlotFileError);
    // appDir now names a folder that does not exist, so the slot file has nowhere to go.
    m_paths.appDir = m_dir.path() + "missing/";
    EXPECT_THROW(WriteSlotOptions(m_paths, 0, TCharacterOptions()), SlotFileError);
}

// The path length byte sits at offset 80, the Balloons byte at 261 and Size at 284. The music
// volume is little-endian at 296–297: 30000 is 0x7530, so byte 296 holds 0x30 and byte 297 holds
// 0x75. A 200-character path is stored and decoded as 180.
TEST_F(SlotFileTest, OptionsFileIsExactly576BytesWithTheLiveSlotMirrored)
{
    TProgramOptions program;
    program.CharacterFile = std::string(200, 'c');
    program.Balloons = 1;
    program.Size = 12;
    program.BackgroundMusicVolume = 30000;
    SaveOptions(m_paths, program);
    std::string data;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(OptionsFileName(m_paths), data, error));
    ASSERT_EQ(data.size(), 576u);
    EXPECT_EQ(data.substr(0, 21), std::string(21, '\0'));
    EXPECT_EQ(uint8_t(data[80]), 180); // the path is cut to 180 characters
    EXPECT_EQ(data[261], 1);
    EXPECT_EQ(uint8_t(data[284]), 12);
    EXPECT_EQ(uint8_t(data[296]) | uint8_t(data[297]) << 8, 30000);
    EXPECT_EQ(DecodeProgramOptions(data.data()).CharacterFile, std::string(180, 'c'));
}

// Each text, including the empty one and the bytes 0, 0xFF and 0x80, must keep its length through
// key 7 and come back unchanged. Only non-empty text is required to differ once scrambled, since
// an empty one has nothing to change.
TEST_F(SlotFileTest, ScrambleTextIsReversibleAndKeepsTheLength)
{
    const std::string texts[] = { "", "a", "Secret text 123", std::string("\0\xff\x80", 3) };
    for (const std::string &text : texts) {
        const std::string scrambled = ScrambleText(text, 7, ScrambleDirection::Scramble);
        EXPECT_EQ(scrambled.size(), text.size());
        if (!text.empty()) {
            EXPECT_NE(scrambled, text);
        }
        EXPECT_EQ(ScrambleText(scrambled, 7, ScrambleDirection::Unscramble), text);
    }
}

// Both planted entries sort before "alpha.ACS", so accepting either would change the default.
// Neither can be found by script name.
TEST_F(SlotFileTest, UnusableCharactersFoldersAndEntriesAreSkipped)
{
    // A folder and a dangling link named like characters, ahead of the real one in name order.
    std::filesystem::create_directories(m_dir.path() + "characters/aaa.vpc");
    std::filesystem::create_symlink(
        m_dir.path() + "nowhere.vpc", m_dir.path() + "characters/aab.vpc");
    EXPECT_EQ(DefaultCharacterFile(m_paths), "alpha.ACS");
    EXPECT_EQ(FindCharacterByName(m_paths, "aaa"), "");
    EXPECT_EQ(FindCharacterByName(m_paths, "aab"), "");

    // A characters "folder" that is a file, then a missing one: the built-in folder still serves.
    m_dir.write("plainfile", "x");
    m_dir.write("builtin/zeta.vpc", "x");
    // The characters folder now names a regular file, and the extra folders are tried in order,
    // with the missing one skipped. FindCharacterByName gives the full path, while
    // DefaultCharacterFile and the slot default give only the file name.
    m_paths.charactersDir = m_dir.path() + "plainfile";
    m_paths.extraCharacterDirs = { m_dir.path() + "missing/", m_dir.path() + "builtin/" };
    EXPECT_EQ(DefaultCharacterFile(m_paths), "zeta.vpc");
    EXPECT_EQ(FindCharacterByName(m_paths, "zeta"), m_dir.path() + "builtin/zeta.vpc");
    EXPECT_EQ(GetSlotOptions(m_paths, 0).CharacterFile, "zeta.vpc");
}

// Each row turns the slot file's path into something that must not be read. The problem text must
// name the file and the reason, reads must fall back to defaults, and writes must raise
// SlotFileError naming the file.
TEST_F(SlotFileTest, ASlotFileTooLargeOrNoRegularFile_IsRefusedByName_AndTheDefaultsServe)
{
    namespace fs = std::filesystem;
    struct Row
    {
        const char *what;
        std::function<void(const std::string &)> make;
        const char *reason;
    };
    const Row rows[] = {
        { "200 MB sparse file",
            [](const std::string &file) {
                std::ofstream(file, std::ios::binary) << "x";
                fs::resize_file(file, 200u * 1024 * 1024);
            },
            "is too large (over 4 MB)" },
        { "link to /dev/zero",
            [](const std::string &file) { fs::create_symlink("/dev/zero", file); },
            "not a regular file" },
        { "named pipe", [](const std::string &file) { ::mkfifo(file.c_str(), 0600); },
            "not a regular file" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = SlotFileName(m_paths);
        fs::remove(file);
        row.make(file);
        // symlink_status describes the entry itself rather than a link's target, so a write that
        // replaced the link with a regular file would show up as a changed type below.
        const auto kind = fs::symlink_status(file).type();
        const std::string problem = SlotFileProblem(m_paths);
        EXPECT_NE(problem.find("storvane.vpf"), std::string::npos) << problem;
        EXPECT_NE(problem.find(row.reason), std::string::npos) << problem;
        EXPECT_EQ(GetSlotOptions(m_paths, 0), DefaultSlotOptions(m_paths));
        try {
            WriteSlotOptions(m_paths, 0, TCharacterOptions());
            ADD_FAILURE() << "stored over it";
        } catch (const SlotFileError &e) {
            EXPECT_NE(std::string(e.what()).find("storvane.vpf"), std::string::npos) << e.what();
        }
        EXPECT_EQ(fs::symlink_status(file).type(), kind) << "left as it was";
    }
    std::filesystem::remove(SlotFileName(m_paths));
    EXPECT_EQ(SlotFileProblem(m_paths), "") << "a missing file is no problem";
}

TEST_F(SlotFileTest, ACharacterEntryLinkedToAnEndlessDevice_IsNeverTheDefault)
{
    // Both device links sort ahead of "alpha.ACS", and one uses a lower-case extension, yet
    // neither is chosen or found by name.
    std::filesystem::create_symlink("/dev/zero", m_dir.path() + "characters/aaa.vpc");
    std::filesystem::create_symlink("/dev/urandom", m_dir.path() + "characters/aab.acs");
    EXPECT_EQ(DefaultCharacterFile(m_paths), "alpha.ACS");
    EXPECT_EQ(FindCharacterByName(m_paths, "aaa"), "");
    EXPECT_EQ(GetSlotOptions(m_paths, 0).CharacterFile, "alpha.ACS");
}

/**
 * The default character is the first that loads, the user's folder first:
 * a file the check refuses is passed over, and so is a built-in file whose
 * name leads to a refused file of the same name in the user's folder.
 */
TEST_F(SlotFileTest, TheDefaultCharacterIsTheFirstThatLoads)
{
    m_dir.write("builtin/alpha.ACS", "x");
    m_dir.write("builtin/beta.vpc", "x");
    m_paths.extraCharacterDirs = { m_dir.path() + "builtin/" };
    std::set<std::string> damaged;
    // The lambda captures damaged by reference, so assigning a row's set to it changes what the
    // check refuses. Any non-empty return counts as a refusal.
    m_paths.checkCharacter = [&damaged](const std::string &path) {
        return damaged.count(path) ? std::string("damaged") : std::string();
    };
    const std::string user = m_dir.path() + "characters/";
    const std::string builtin = m_dir.path() + "builtin/";
    struct Row
    {
        std::set<std::string> damaged;
        const char *chosen;
    };
    // Row two: the user's alpha.ACS is refused, and so is the built-in file of the same name, so
    // the user's zeta.vpc wins. Row three: with the user's zeta.vpc also refused, the built-in
    // beta.vpc is next. Row four: once that goes too, nothing loads and the name is empty.
    const Row rows[] = {
        { {}, "alpha.ACS" },
        { { user + "alpha.ACS" }, "zeta.vpc" },
        { { user + "alpha.ACS", user + "zeta.vpc" }, "beta.vpc" },
        { { user + "alpha.ACS", user + "zeta.vpc", builtin + "beta.vpc" }, "" },
    };
    for (const Row &row : rows) {
        damaged = row.damaged;
        EXPECT_EQ(DefaultCharacterFile(m_paths), row.chosen) << row.damaged.size();
        EXPECT_EQ(GetSlotOptions(m_paths, 0).CharacterFile, row.chosen) << row.damaged.size();
    }
}

TEST_F(SlotFileTest, ScriptNamesFindCharactersOnlyInsideTheCharactersFolders)
{
    EXPECT_EQ(FindCharacterByName(m_paths, "zeta"), m_dir.path() + "characters/zeta.vpc");
    EXPECT_EQ(FindCharacterByName(m_paths, "alpha"), m_dir.path() + "characters/alpha.ACS");
    // Lookup refuses the empty name, a file without a character extension, relative climbs (even
    // one leading back into the same folder) and absolute paths.
    for (const char *name : { "", "notes", "../characters/zeta", "..", "/etc/passwd" })
        EXPECT_EQ(FindCharacterByName(m_paths, name), "") << name;
}

} // namespace
