#pragma once

#include <cstdint>

namespace storvane {

/**
 * The largest file of each kind the program reads. Healthy files stay far
 * below these; the limits keep a damaged or mistaken file (or a link to an
 * endless device) from filling memory or holding the program up. A file
 * over its limit is refused with a message naming it.
 */
namespace FileLimits {

inline constexpr uint64_t kMiB = 1024 * 1024;

/** A story read from the command line. */
inline constexpr uint64_t kStory = 64 * kMiB;
/**
 * A story opened in the editor, which must show it within a couple of
 * seconds and in a few hundred MB: the editor's document takes about ten
 * times the file's size, and building it takes about a second for 4 MB.
 */
inline constexpr uint64_t kEditorStory = 4 * kMiB;
/** The settings file with the recent-file list. */
inline constexpr uint64_t kSettings = 4 * kMiB;
/** The character slot file and the options file (under 2 KB when healthy). */
inline constexpr uint64_t kSlotFile = 4 * kMiB;
/** The short animation list, "animations.txt". */
inline constexpr uint64_t kAnimationList = 1 * kMiB;
/** A character in our own format (JSON with SVG layers). */
inline constexpr uint64_t kVpcCharacter = 64 * kMiB;
/** A classic .acs character (the largest real ones are a few tens of MB). */
inline constexpr uint64_t kClassicCharacter = 256 * kMiB;
/** A sound effect or song decoded whole (WAV, AIFF, FLAC, Ogg). */
inline constexpr uint64_t kSound = 256 * kMiB;
/** A MIDI song. */
inline constexpr uint64_t kMidi = 16 * kMiB;
/** A help page or a picture in one. */
inline constexpr uint64_t kHelpPage = 4 * kMiB;
/** Any other file read whole. */
inline constexpr uint64_t kOther = 256 * kMiB;

} // namespace FileLimits

} // namespace storvane
