#include "app/trace.h"

#include <cstring>
#include <iostream>

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--trace") == 0)
        return storvane::RunTrace(argv[2], std::cout, std::cerr);
    std::cerr << "usage: storvane [--trace FILE]\n";
    return 2;
}
