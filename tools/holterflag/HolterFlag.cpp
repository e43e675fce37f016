// Sets, clears or holds one of the Holter library's named flags from
// another process, as another program of the same user would:
//   holterflag set StopEvent    stops the read that runs now
//   holterflag clear NAME
//   holterflag hold NAME        sets the flag and holds it until a line (or
//                               the end) arrives on standard input, then
//                               clears it; prints "held" once it is set
//   holterflag test NAME        exit code 0 when set, 1 when clear
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "pexolin/platform/NamedFlag.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: holterflag set|clear|hold|test NAME\n");
        return 2;
    }
    std::string verb = argv[1];
    std::unique_ptr<pexolin::platform::NamedFlag> flag = pexolin::platform::OpenNamedFlag(argv[2]);
    if (!flag) {
        std::fprintf(stderr, "holterflag: cannot open the flag %s\n", argv[2]);
        return 2;
    }
    if (verb == "set") return flag->Set() ? 0 : 2;
    if (verb == "clear") return flag->Reset() ? 0 : 2;
    if (verb == "test") return flag->IsSet() ? 0 : 1;
    if (verb == "hold") {
        if (!flag->Set()) return 2;
        std::printf("held\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return flag->Reset() ? 0 : 2;
    }
    std::fprintf(stderr, "holterflag: unknown verb %s\n", verb.c_str());
    return 2;
}
