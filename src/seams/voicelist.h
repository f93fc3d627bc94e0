#pragma once

#include <stdexcept>
#include <string>

namespace storvane {

class VoiceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
 * The installed voices, numbered from 1. ModeID is a GUID text without
 * braces that names the same voice on every machine and run.
 */
class IVoiceList
{
public:
    virtual ~IVoiceList() = default;
    virtual int countEngines() const = 0;
    /** Raise VoiceError for an index outside 1..countEngines(). */
    virtual std::string modeName(int index) const = 0;
    virtual std::string modeID(int index) const = 0;
};

} // namespace storvane
