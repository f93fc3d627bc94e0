// The bit-stream unpacker on its own: the first two bytes give the size the output must
// have, the rest is the stream. It must stop cleanly, never write past that size.
#include "stagemodel/acsdecompressor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t expected = size_t(data[0]) | (size_t(data[1]) << 8);
    std::vector<uint8_t> out;
    std::string error;
    const bool ok = storvane::AcsDecompress(data + 2, size - 2, expected, out, error);
    if (out.size() > expected || (ok && out.size() != expected) || (!ok && error.empty()))
        __builtin_trap();
    return 0;
}
