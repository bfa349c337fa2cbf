// tests/support/work_area.h: a scratch directory for one test, removed with it, and what it holds.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

class WorkArea {
public:
    WorkArea();
    ~WorkArea();
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    void CopyIn(const std::filesystem::path& from, const std::string& name) const;

    std::set<std::string> FileNames() const;
    // Every entry's name and bytes, to compare the area before and after a run.
    std::map<std::string, std::string> Contents() const;

private:
    std::filesystem::path path_;
};

// build/bin of the build under test.
std::filesystem::path BinDir();
// Where the programs the tests run keep their state (the jukebox's run records): beside BinDir,
// so that no test writes into the user's own state directory. The runners set it unless a test
// names its own.
std::filesystem::path TestStateHome();
