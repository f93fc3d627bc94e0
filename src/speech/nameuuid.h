#pragma once

#include <string>

namespace storvane {

/**
 * A name-based (version 5, SHA-1) UUID of a name in our voice namespace,
 * as upper-case GUID text without braces. The same name always gives the
 * same text, on every machine.
 */
std::string VoiceModeUuid(const std::string &name);

/**
 * A voice mode id as VoiceModeUuid writes it: braces taken off, letters in
 * upper case, so ids from stories and settings compare equal however written.
 */
std::string NormalizeModeId(const std::string &modeId);

/** The SHA-1 digest of bytes (20 bytes). */
std::string Sha1(const std::string &bytes);

} // namespace storvane
