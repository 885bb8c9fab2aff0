// oriselle-cli: the I-V characteristic of a solar cell from the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
