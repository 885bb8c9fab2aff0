// oriselle-cli: the I-V characteristic of a solar cell from the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv)
{
    // The standard streams on buffers of their own, not C's: whole blocks
    // are written at once, and a batch read from standard input can see
    // whether more input is there or reading would wait.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
