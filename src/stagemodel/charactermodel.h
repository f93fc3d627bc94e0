#pragma once

#include "seams/audiooutput.h"
#include "seams/speechsynth.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace storvane {

/**
 * One picture a frame can draw. Our own character files give SVG layers
 * drawn over the whole character box; readers of bitmap formats give
 * premultiplied ARGB pixels instead. Either way the player only sees this.
 */
struct CharacterImage
{
    enum class Kind { Svg, Argb32 };
    Kind kind = Kind::Svg;
    std::string name;
    /** Kind::Svg: a complete SVG document whose view box is the character box. */
    std::string svg;
    /** Kind::Argb32: width * height pixels, row by row. */
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    /**
     * Kind::Argb32 with no pixels: makes the width * height pixels when the
     * image is first drawn, so a large bitmap character loads quickly. False
     * when the data turns out damaged; the image then draws as nothing.
     */
    std::function<bool(std::vector<uint32_t> &pixels)> decodePixels;
};

/** An image placed in a frame; offsets are in the character's own pixels. */
struct FrameLayer
{
    int image = 0;
    int x = 0;
    int y = 0;
    /** Mouth overlays only: drawn instead of the frame's top layer rather than over it. */
    bool replacesTop = false;
};

/** A random jump to another frame of the same animation. */
struct FrameBranch
{
    int frame = 0;
    int percent = 0;
};

constexpr int kMouthShapeCount = 7;

/** Index of a mouth shape in the per-frame mouth table. */
constexpr int MouthIndex(MouthShape shape)
{
    return static_cast<int>(shape);
}

struct AnimationFrame
{
    int durationMs = 100;
    /** Drawn bottom to top. */
    std::vector<FrameLayer> layers;
    /** Index into CharacterModel::sounds, or -1. */
    int sound = -1;
    std::vector<FrameBranch> branches;
    /** Frame to jump to when the animation is asked to end; -1 = the next frame. */
    int exitBranch = -1;
    /**
     * Mouth overlays drawn over the layers, by MouthShape; a frame with at
     * least one can talk. When not talking the Closed overlay is drawn.
     */
    std::array<std::optional<FrameLayer>, kMouthShapeCount> mouths;

    bool canTalk() const
    {
        for (const auto &m : mouths)
            if (m)
                return true;
        return false;
    }
};

struct CharacterAnimation
{
    std::string name;
    std::vector<AnimationFrame> frames;
    /** Played after this one to get back to the rest pose; empty when none. */
    std::string returnAnimation;
};

/** A sound a frame plays: a file beside the character file, or decoded data. */
struct CharacterSound
{
    std::string path;
    std::shared_ptr<const PcmClip> clip;
    /** With no path and no clip: makes the clip when first played; nullptr when it cannot. */
    std::function<std::shared_ptr<const PcmClip>()> decodeClip;
};

/** How a character's word balloon looks when the character file says so. */
struct BalloonLook
{
    /** Colours as 0xRRGGBB. */
    uint32_t text = 0x000000;
    uint32_t fill = 0xFFFFE1;
    uint32_t border = 0x000000;
    std::string fontFamily;
    /** Character height in pixels; 0 = the default font size. */
    int fontPixels = 0;
    bool bold = false;
    bool italic = false;
    /** Lines of text shown and characters per line; 0 = the balloon's own. */
    int lines = 0;
    int charsPerLine = 0;
};

/**
 * A character as the player uses it, whatever file it came from. States
 * name lists of animations ("Showing", "Hiding", "Speaking", "MovingLeft",
 * "GesturingUp", "IdlingLevel1", "RestPose" ...); one is picked at random
 * each time the state is entered.
 */
struct CharacterModel
{
    std::string name;
    std::string description;
    int width = 128;
    int height = 128;
    int voicePitchHz = 120;
    int voiceSpeedWpm = 150;
    /** Voice mode identifier without braces; empty = the installed voice nearest the next two. */
    std::string voiceModeId;
    /** The language and gender the character's voice should have ("en-us"; empty: any). */
    std::string voiceLanguage;
    VoiceGender voiceGender = VoiceGender::Unknown;

    std::vector<CharacterImage> images;
    std::vector<CharacterSound> sounds;
    std::vector<CharacterAnimation> animations;
    std::map<std::string, std::vector<std::string>> states;
    /** The character's own balloon look; unset = the program's. */
    std::optional<BalloonLook> balloon;

    /** Case-insensitive lookup; -1 when missing. */
    int findAnimation(const std::string &name) const;
    /** Animations named by a state that exist; empty when the state is unknown. */
    std::vector<int> stateAnimations(const std::string &state) const;
};

/** Names of the states the player enters by itself. */
namespace CharacterStates {
constexpr const char *Showing = "Showing";
constexpr const char *Hiding = "Hiding";
constexpr const char *Speaking = "Speaking";
constexpr const char *MovingUp = "MovingUp";
constexpr const char *MovingDown = "MovingDown";
constexpr const char *MovingLeft = "MovingLeft";
constexpr const char *MovingRight = "MovingRight";
constexpr const char *GesturingUp = "GesturingUp";
constexpr const char *GesturingDown = "GesturingDown";
constexpr const char *GesturingLeft = "GesturingLeft";
constexpr const char *GesturingRight = "GesturingRight";
constexpr const char *IdlingLevel1 = "IdlingLevel1";
constexpr const char *IdlingLevel2 = "IdlingLevel2";
constexpr const char *IdlingLevel3 = "IdlingLevel3";
constexpr const char *RestPose = "RestPose";
} // namespace CharacterStates

} // namespace storvane
