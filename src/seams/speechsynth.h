#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace storvane {

class SpeechError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The mouth positions a character draws while it talks. */
enum class MouthShape { Closed, Wide1, Wide2, Wide3, Wide4, Medium, Narrow };

/** A word of the displayed text and the sample at which it is spoken. */
struct SpeechWord
{
    int64_t sample = 0;
    int textOffset = 0; // byte offset in displayText
    int textLength = 0;
};

struct SpeechMouth
{
    int64_t sample = 0;
    MouthShape shape = MouthShape::Closed;
};

/** Rendered speech: mono 16-bit audio plus what balloons and lip-sync need. */
struct SpeechAudio
{
    int sampleRate = 22050;
    std::vector<int16_t> samples;
    /** The text with tags removed and \map\ replaced by its shown form. */
    std::string displayText;
    std::vector<SpeechWord> words;
    std::vector<SpeechMouth> mouth;
};

struct VoiceInfo
{
    std::string modeId; // GUID text without braces
    std::string name; // readable name
};

/**
 * Renders tagged speech text (backslash tags such as \pit=N\ and \pau=N\)
 * with one of the installed voices.
 */
class ISpeechSynth
{
public:
    virtual ~ISpeechSynth() = default;
    virtual std::vector<VoiceInfo> voices() = 0;
    /** modeId without braces; basePitchHz and baseSpeedWpm are the character's defaults. */
    virtual SpeechAudio render(
        const std::string &taggedText, const std::string &modeId, int basePitchHz, int baseSpeedWpm)
        = 0;
};

} // namespace storvane
