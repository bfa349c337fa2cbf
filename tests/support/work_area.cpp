// tests/support/work_area.cpp: scratch directories for tests.
#include "tests/support/work_area.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/files.h"

WorkArea::WorkArea()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "jukebox-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch dir");
    path_ = pattern;
}

WorkArea::~WorkArea()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WorkArea::Write(const std::string& name, const std::string& bytes) const
{
    WriteWholeFile(path_ / name, bytes);
}

std::string WorkArea::Read(const std::string& name) const
{
    return ReadWholeFile(path_ / name);
}

void WorkArea::CopyIn(const std::filesystem::path& from, const std::string& name) const
{
    std::filesystem::copy_file(from, path_ / name);
}

std::set<std::string> WorkArea::FileNames() const
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::map<std::string, std::string> WorkArea::Contents() const
{
    std::map<std::string, std::string> contents;
    for (const auto& name : FileNames()) {
        contents[name] = std::filesystem::is_regular_file(path_ / name)
                             ? Read(name)
                             : std::string("<not a file>");
    }
    return contents;
}

std::filesystem::path BinDir()
{
    const char* bin = std::getenv("JUKEBOX_BIN_DIR");
    return bin != nullptr ? std::filesystem::path(bin) : std::filesystem::path("build/bin");
}

std::filesystem::path TestStateHome()
{
    return std::filesystem::absolute(BinDir().parent_path() / "test-state");
}
