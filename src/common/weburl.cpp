#include "common/weburl.h"

#include "common/textroutines.h"

namespace storvane {

bool IsWebAddress(const std::string &address)
{
    const std::string lowered = LowerCase(address);
    size_t hostStart;
    if (lowered.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (lowered.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`')
            return false;
    const size_t hostEnd = address.find_first_of("/?#", hostStart);
    std::string host = address.substr(
        hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (const size_t at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    if (host.empty() || host[0] == ':' || host[0] == '.')
        return false;
    for (unsigned char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'
            || c >= 0x80;
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace storvane
