#pragma once

#include "audio/audiograph.h"

#include <memory>
#include <string>

namespace storvane {

/** The General MIDI sound font installed on this system, or empty when there is none. */
std::string FindSoundFont();

/**
 * A FluidSynth synthesizer with the General MIDI sound font loaded once;
 * makes one stream per MIDI file. The synthesizer and its font are made on
 * the first song and kept, as they take a while to make; FluidSynth itself is
 * a module (libstorvane-fluidsynth.so) loaded then too.
 */
class MidiSynth
{
public:
    /**
     * Raises MediaError when there is no sound font, or it cannot be read, or
     * FluidSynth's module is not installed.
     */
    explicit MidiSynth(const std::string &soundFont = FindSoundFont());
    ~MidiSynth();
    MidiSynth(const MidiSynth &) = delete;
    MidiSynth &operator=(const MidiSynth &) = delete;

    /** True when the file is a standard MIDI file. */
    static bool isMidiFile(const std::string &path);
    /**
     * A stream that plays the file from its start; it ends when the song
     * has played and its notes have died away. Only one stream plays at a
     * time: a new one silences the one before. Raises MediaError, also when
     * FluidSynth or the sound font cannot be loaded.
     */
    std::shared_ptr<IAudioStream> open(const std::string &path);

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace storvane
