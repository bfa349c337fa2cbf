// tools/zip/pkunzip.h: pkunzip's command line: list an archive, or extract members of it into
// the current directory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Runs pkunzip with the arguments after the program name: the listing goes to out, every
// message to err, one line each. Returns the exit status: 0 only when everything asked for
// was done.
int RunPkunzip(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
