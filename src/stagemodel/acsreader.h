#pragma once

#include "stagemodel/charactermodel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace storvane {

/** Windows primary language number of English, the fallback for a character's name. */
constexpr uint16_t kAcsEnglish = 0x09;

/** The 256 colours every image of a character shares, as premultiplied ARGB. */
using AcsPalette = std::array<uint32_t, 256>;

/**
 * Turns an image's stored bits (one palette index a pixel, rows bottom to
 * top, each padded to four bytes, optionally compressed) into width *
 * height premultiplied ARGB pixels, top row first. The transparent index
 * becomes fully transparent. False with a reason when the data is damaged.
 */
bool AcsDecodeImage(const uint8_t *data, size_t size, bool compressed, int width, int height,
    const AcsPalette &palette, int transparentIndex, std::vector<uint32_t> &pixels,
    std::string &error);

/**
 * Reads a classic Agent 2.0 character file held in memory into the
 * format-neutral model: images, animations with branches, exit branches
 * and mouth overlays, sounds, states, the name in the user's language and
 * the character's voice and balloon settings. Every count, offset and size
 * is checked against the file; a damaged file raises AgentError naming it.
 */
class AcsReader
{
public:
    enum class Images {
        /** Decoded when first drawn; the file's bytes are kept for that. */
        Lazily,
        /** Decoded while reading, so damaged image data raises AgentError at once. */
        Now,
    };

    /** language: the user's language as a Windows primary language number. */
    explicit AcsReader(uint16_t language = kAcsEnglish, Images images = Images::Lazily);

    /** path only names the file in messages and gives the fallback name. */
    CharacterModel read(
        std::shared_ptr<const std::vector<uint8_t>> data, const std::string &path) const;

    /** The primary language number of an ISO 639 code ("de", "pt_BR"); English when unknown. */
    static uint16_t languageFromCode(const std::string &code);

private:
    uint16_t m_language;
    Images m_images;
};

} // namespace storvane
