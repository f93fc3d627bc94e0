#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace storvane {

/**
 * Unpacks the bit-stream compression of classic character files: single
 * bytes and copies of earlier output, ended by an end mark. The output must
 * come out exactly expectedSize bytes long; a stream that would write past
 * it, copy from before the start or run out of bits stops with false and a
 * readable reason, so damaged data never overruns the buffer.
 */
bool AcsDecompress(const uint8_t *data, size_t size, size_t expectedSize, std::vector<uint8_t> &out,
    std::string &error);

} // namespace storvane
