// Slot and options records of any bytes: decoding, reading a slot from a
// damaged file, and storing into it must keep the file whole.
#include "common/files.h"
#include "fuzzfolder.h"
#include "slots/characterhub.h"
#include "slots/slotfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storvane;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::string record = bytes;
    record.resize(kProgramOptionsSize);
    const TCharacterOptions options = DecodeCharacterOptions(record.data());
    if (EncodeCharacterOptions(options).size() != kCharacterOptionsSize)
        std::abort();
    const TProgramOptions program = DecodeProgramOptions(record.data());
    if (EncodeProgramOptions(program).size() != kProgramOptionsSize)
        std::abort();

    // In memory: the file is stored atomically, and a disk's fsync would set the pace.
    const std::string &folder = fuzz::ScratchFolder("slots");
    Paths paths;
    paths.appDir = folder;
    paths.charactersDir = folder;
    std::string error;
    if (!WriteFileAtomic(SlotFileName(paths), bytes, error))
        return 0;
    const int slot = size > 0 ? data[0] % 9 - 1 : 0;
    GetSlotOptions(paths, slot);
    try {
        WriteSlotOptions(paths, slot, options);
    } catch (const SlotFileError &) {
        return 0;
    }
    std::string stored;
    ReadWholeFile(SlotFileName(paths), stored, error);
    if (slot >= 0 && slot < kSlotCount && stored.size() < kSlotCount * kCharacterOptionsSize)
        std::abort(); // a store always leaves every slot in the file
    return 0;
}
