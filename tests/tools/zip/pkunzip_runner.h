// tests/tools/zip/pkunzip_runner.h: the built pkunzip run in a scratch directory, its output
// captured, and the directory's files read back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/work_area.h"

// A fresh directory work/ inside a scratch directory of its own, both removed at the end; the
// outer one lets a test see that nothing was written beside work/.
class ScratchArea {
public:
    ScratchArea();

    const std::filesystem::path& Work() const { return work_; }
    const std::filesystem::path& Outer() const { return outer_.Path(); }

    // Every entry of work/ (name to bytes; a non-regular entry maps to "<type>"), and the
    // names beside work/ in the outer directory.
    std::map<std::string, std::string> WorkFiles() const;
    std::vector<std::string> WorkNames() const; // sorted
    std::vector<std::string> OuterNames() const;

    void Put(const std::string& name, const std::string& bytes) const;

private:
    WorkArea outer_;
    std::filesystem::path work_;
};

// The program built beside the tests: BinDir()/pkunzip.
std::filesystem::path PkunzipPath();

// Runs pkunzip with the arguments in the directory, with no standard input.
ProgramRun RunPkunzipIn(const std::filesystem::path& directory,
                        const std::vector<std::string>& arguments);
