#pragma once

#include <string>

namespace storvane {

/**
 * True for an absolute http or https address with a host and no blanks
 * or control characters: the only kind of text handed to the browser.
 */
bool IsWebAddress(const std::string &address);

} // namespace storvane
