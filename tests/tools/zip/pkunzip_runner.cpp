// tests/tools/zip/pkunzip_runner.cpp: pkunzip run as a child process in a scratch directory.
#include "tests/tools/zip/pkunzip_runner.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/work_area.h"

namespace fs = std::filesystem;

ScratchArea::ScratchArea() : work_(outer_.Path() / "work")
{
    fs::create_directory(work_);
}

std::map<std::string, std::string> ScratchArea::WorkFiles() const
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(work_)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            files[name] = "<link>";
        } else if (entry.is_regular_file()) {
            files[name] = ReadWholeFile(entry.path());
        } else {
            files[name] = "<other>";
        }
    }
    return files;
}

namespace {

std::vector<std::string> SortedNames(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> ScratchArea::WorkNames() const
{
    return SortedNames(work_);
}

std::vector<std::string> ScratchArea::OuterNames() const
{
    return SortedNames(outer_.Path());
}

void ScratchArea::Put(const std::string& name, const std::string& bytes) const
{
    WriteWholeFile(work_ / name, bytes);
}

fs::path PkunzipPath()
{
    return BinDir() / "pkunzip";
}

ProgramRun RunPkunzipIn(const fs::path& directory, const std::vector<std::string>& arguments)
{
    return RunProgram({.program = PkunzipPath(), .arguments = arguments, .directory = directory});
}
