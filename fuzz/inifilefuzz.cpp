// A settings file of any bytes: parsing, reading the recent list's keys,
// setting one and writing the text again must round-trip what was set.
#include "app/inifile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storvane;
    const std::string text(reinterpret_cast<const char *>(data), size);
    IniFile ini;
    ini.parse(text);
    for (int i = 1; i <= 5; ++i)
        ini.value("Recent", "file" + std::to_string(i));
    const std::string value = "/home/user/My & Stories/tale.vpz";
    ini.setValue("Recent", "file1", value);
    IniFile again;
    again.parse(ini.text());
    if (again.value("Recent", "file1") != value)
        std::abort(); // a stored value must read back unchanged
    return 0;
}
