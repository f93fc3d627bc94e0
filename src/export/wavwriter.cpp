#include "export/wavwriter.h"

#include <bit>
#include <cstring>

namespace storvane {

namespace {

constexpr size_t kHeaderBytes = 44;
// The file is written in pieces this large rather than a call for every few milliseconds of
// sound: a long reading otherwise spends a good share of its time in the system.
constexpr size_t kPieceBytes = 256 * 1024;

void putLe(unsigned char *at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

WavFileWriter::WavFileWriter(int sampleRate, int channels)
    : m_rate(sampleRate)
    , m_channels(channels)
{ }

int64_t WavFileWriter::maxFrames() const
{
    return (int64_t(0xFFFFFFFFu) - (kHeaderBytes - 8)) / frameBytes();
}

bool WavFileWriter::open(const std::string &path, std::string &error)
{
    m_frames = 0;
    m_pending.clear();
    // Room for the header, filled in once the length is known.
    const unsigned char header[kHeaderBytes] = {};
    return m_file.open(path, error) && m_file.write(header, sizeof header, error);
}

bool WavFileWriter::write(const int16_t *samples, int frames, std::string &error)
{
    // WAV data is little-endian, as is every machine this runs on.
    static_assert(std::endian::native == std::endian::little);
    if (!m_file.isOpen()) {
        error = "the WAV file is not open";
        return false;
    }
    m_pending.insert(m_pending.end(), samples, samples + size_t(frames) * size_t(m_channels));
    m_frames += frames;
    return m_pending.size() * sizeof(int16_t) < kPieceBytes || flush(error);
}

bool WavFileWriter::flush(std::string &error)
{
    const bool written = m_file.write(m_pending.data(), m_pending.size() * sizeof(int16_t), error);
    m_pending.clear();
    return written;
}

bool WavFileWriter::finish(std::string &error)
{
    if (!flush(error))
        return false;
    const uint32_t dataBytes = uint32_t(m_frames * frameBytes());
    unsigned char h[kHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    putLe(h + 4, uint32_t(kHeaderBytes - 8) + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe(h + 16, 16, 4);
    putLe(h + 20, 1, 2); // PCM
    putLe(h + 22, uint32_t(m_channels), 2);
    putLe(h + 24, uint32_t(m_rate), 4);
    putLe(h + 28, uint32_t(m_rate * frameBytes()), 4);
    putLe(h + 32, uint32_t(frameBytes()), 2);
    putLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    putLe(h + 40, dataBytes, 4);
    return m_file.writeAt(0, h, sizeof h, error) && m_file.commit(error);
}

} // namespace storvane
