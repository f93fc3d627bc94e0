#pragma once

#include "audio/audiograph.h"

#include <memory>
#include <string>

namespace storvane {

/**
 * What MidiSynth forwards to: the FluidSynth synthesizer, which lives in a
 * module of its own (libstorvane-fluidsynth.so) loaded on the first song, so
 * that a start of the program never loads FluidSynth and the sound, MIDI and
 * audio server libraries it pulls in.
 */
class MidiSynthBackend
{
public:
    virtual ~MidiSynthBackend() = default;
    /**
     * A stream that plays song (the bytes of the MIDI file path) from its
     * start, with the sound font loaded on the first song; null with the
     * reason in error. The calls mean what MidiSynth's do.
     */
    virtual std::shared_ptr<IAudioStream> open(
        const std::string &path, const std::string &song, std::string &error)
        = 0;
};

} // namespace storvane

/**
 * The module's one entry: a new synthesizer over soundFont at sampleRate,
 * owned by the caller. FluidSynth's own log is silenced.
 */
extern "C" storvane::MidiSynthBackend *StorvaneNewMidiSynth(const char *soundFont, int sampleRate);
