#include "app/trace.h"

#include <ostream>

namespace storvane {

int RunTrace(const std::string &storyPath, std::ostream &out, std::ostream &err)
{
    (void)out;
    err << "storvane: cannot trace " << storyPath << " yet\n";
    return 2;
}

} // namespace storvane
