// tools/zip/main.cpp: pkunzip, the jukebox's ZIP tool.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zip/pkunzip.h"
#include "tools/zip/temporary_file.h"

int main(int argc, char** argv)
{
    // Without TZ the C library reads /etc/localtime anew at every time conversion, and there
    // is one per member; naming the same zone once lets it keep what it read.
    setenv("TZ", ":/etc/localtime", 0);
    InstallTemporaryFileCleanup();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunPkunzip(arguments, stdout, stderr);
}
