#include "stagemodel/acsdecompressor.h"

namespace storvane {

namespace {

/** Reads bits from the least significant bit of each byte on; values come low bit first. */
class BitReader
{
public:
    BitReader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }

    /** False once the data is used up. */
    bool read(int count, uint32_t &value)
    {
        while (m_count < count) {
            if (m_next >= m_size)
                return false;
            m_bits |= uint64_t(m_data[m_next++]) << m_count;
            m_count += 8;
        }
        value = uint32_t(m_bits & ((uint64_t(1) << count) - 1));
        m_bits >>= count;
        m_count -= count;
        return true;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_next = 0;
    uint64_t m_bits = 0;
    int m_count = 0;
};

constexpr int kOffsetBits[4] = { 6, 9, 12, 20 };
constexpr uint32_t kOffsetBias[4] = { 1, 65, 577, 4673 };
constexpr uint32_t kEndMark = 0xFFFFF;
constexpr int kMaxLengthBits = 11;
// The longest copy (4097 bytes) costs at least 31 bits, so no stream unpacks to more than
// about 1057 bytes per byte; a larger claim is damage, refused before any memory is taken.
constexpr size_t kMaxGrowth = 1060;

} // namespace

bool AcsDecompress(const uint8_t *data, size_t size, size_t expectedSize, std::vector<uint8_t> &out,
    std::string &error)
{
    out.clear();
    if (size < 1) {
        error = "the compressed data is empty";
        return false;
    }
    if (expectedSize > size * kMaxGrowth + 16) {
        error = "the compressed data claims to unpack to far more than it can hold";
        return false;
    }
    out.reserve(expectedSize);
    // The first byte is always zero and carries no bits.
    BitReader bits(data + 1, size - 1);
    const auto cutShort = [&] {
        error = "the compressed data ends before its end mark";
        return false;
    };
    uint32_t bit = 0;
    for (;;) {
        if (!bits.read(1, bit))
            return cutShort();
        if (bit == 0) {
            uint32_t byte = 0;
            if (!bits.read(8, byte))
                return cutShort();
            if (out.size() >= expectedSize) {
                error = "the compressed data unpacks to more than the "
                    + std::to_string(expectedSize) + " bytes expected";
                return false;
            }
            out.push_back(uint8_t(byte));
            continue;
        }

        // A copy of earlier output: the offset's width first, then the offset.
        int ones = 0;
        while (ones < 3) {
            if (!bits.read(1, bit))
                return cutShort();
            if (bit == 0)
                break;
            ++ones;
        }
        uint32_t offset = 0;
        if (!bits.read(kOffsetBits[ones], offset))
            return cutShort();
        size_t length = 2;
        if (ones == 3) {
            if (offset == kEndMark)
                break;
            ++length;
        }
        offset += kOffsetBias[ones];

        // The length: a run of ones, then as many more bits.
        int lengthBits = 0;
        for (;;) {
            if (!bits.read(1, bit))
                return cutShort();
            if (bit == 0)
                break;
            if (++lengthBits > kMaxLengthBits) {
                error = "the compressed data holds a copy length that is too long";
                return false;
            }
        }
        uint32_t extra = 0;
        if (lengthBits > 0 && !bits.read(lengthBits, extra))
            return cutShort();
        length += ((size_t(1) << lengthBits) - 1) + extra;

        if (offset > out.size()) {
            error = "the compressed data copies from before its start";
            return false;
        }
        if (length > expectedSize - out.size()) {
            error = "the compressed data unpacks to more than the " + std::to_string(expectedSize)
                + " bytes expected";
            return false;
        }
        // Byte by byte: a copy may overlap the bytes it is writing.
        size_t from = out.size() - offset;
        for (size_t i = 0; i < length; ++i)
            out.push_back(out[from++]);
    }
    if (out.size() != expectedSize) {
        error = "the compressed data unpacks to " + std::to_string(out.size())
            + " bytes instead of " + std::to_string(expectedSize);
        return false;
    }
    return true;
}

} // namespace storvane
