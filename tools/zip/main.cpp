// tools/zip/main.cpp: pkunzip, the jukebox's ZIP tool.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zip/pkunzip.h"
#include "tools/zip/temporary_file.h"

int main(int argc, char** argv)
{
    InstallTemporaryFileCleanup();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunPkunzip(arguments, stdout, stderr);
}
