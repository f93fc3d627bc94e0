#include "app/programpaths.h"
#include "app/trace.h"

#include <cstring>
#include <iostream>

namespace {

void usage(std::ostream &out)
{
    out << "usage: storvane [--trace FILE]\n"
           "  --trace FILE   read FILE against a simulated character; print each call as JSON\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--trace") == 0)
        return storvane::RunTrace(argv[2], storvane::ProgramPaths(), std::cout, std::cerr);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(std::cout);
        return 0;
    }
    usage(std::cerr);
    return 2;
}
