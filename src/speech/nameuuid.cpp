/*
 * Turns a voice name into a stable GUID-style identifier: the name is appended to a fixed 16-byte
 * namespace, hashed with the local SHA-1, and the first digest bytes are stamped with version and
 * variant bits and printed as upper-case hex. NormalizeModeId brings ids written elsewhere into
 * that same form, so ids can be compared as plain strings.
 */
#include "speech/nameuuid.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace storvane {

namespace {

uint32_t Rotl(uint32_t x, int n)
{
    // n must stay within 1..31, because a shift by 32 is undefined; the callers here pass only 1,
    // 5 and 30.
    return (x << n) | (x >> (32 - n));
}

// Fixed namespace of this program's voice identifiers.
constexpr std::array<uint8_t, 16> VoiceNamespace = { 0x3b, 0x8e, 0x51, 0xc2, 0x7f, 0x04, 0x4d, 0x19,
    0xa6, 0x2e, 0x90, 0x5d, 0x13, 0xc7, 0x68, 0xf4 };

} // namespace

std::string Sha1(const std::string &bytes)
{
    uint32_t h[5] = { 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0 };
    std::string msg = bytes;
    // The length in bits is taken before any padding and is appended as a 64-bit big-endian tail.
    const uint64_t bitLength = uint64_t(bytes.size()) * 8;
    msg += char(0x80);
    // Zeros go in until the message is 8 bytes short of a 64-byte block, so the length fills it
    // exactly: 3 input bytes plus 0x80 make 4, padded to 56, then 64 in total, one block.
    while (msg.size() % 64 != 56)
        msg += char(0);
    for (int i = 7; i >= 0; --i)
        msg += char((bitLength >> (i * 8)) & 0xff);

    for (size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto *p = reinterpret_cast<const uint8_t *>(msg.data() + chunk + size_t(i) * 4);
            // Each word is read big-endian from four message bytes.
            w[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        }
        for (int i = 16; i < 80; ++i)
            w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            const uint32_t t = Rotl(a, 5) + f + e + k + w[i];
            e = d, d = c, c = Rotl(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::string out;
    for (uint32_t v : h)
        for (int i = 3; i >= 0; --i)
            out += char((v >> (i * 8)) & 0xff);
    return out;
}

std::string VoiceModeUuid(const std::string &name)
{
    std::string input(VoiceNamespace.begin(), VoiceNamespace.end());
    input += name;
    // Only 16 of the 20 digest bytes are kept, the size of a UUID.
    std::string d = Sha1(input).substr(0, 16);
    d[6] = char((uint8_t(d[6]) & 0x0f) | 0x50); // version 5
    d[8] = char((uint8_t(d[8]) & 0x3f) | 0x80); // RFC 4122 variant
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[uint8_t(d[i]) >> 4];
        out += hex[uint8_t(d[i]) & 0xf];
    }
    return out;
}

std::string NormalizeModeId(const std::string &modeId)
{
    std::string s = modeId;
    // Each brace is removed on its own, so "{abc" and "abc}" both become "ABC".
    if (!s.empty() && s.front() == '{')
        s.erase(0, 1);
    if (!s.empty() && s.back() == '}')
        s.pop_back();
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace storvane
