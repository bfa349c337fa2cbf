// tests/fakes/fake_created_files.cpp: the working area's regular files before and after a command.
#include "tests/fakes/fake_created_files.h"

namespace {

// Directories and links drop out here, because StatusOf gives the kind of the entry itself and
// does not follow a link.
std::map<std::string, FileIdentity> RegularFiles(FakeFileSystem& files)
{
    std::map<std::string, FileIdentity> found;
    for (const std::string& name : files.Names()) {
        const auto status = files.StatusOf(name);
        if (status && status->kind == EntryKind::RegularFile) found[name] = status->identity;
    }
    return found;
}

} // namespace

// As the companions do: the ZIP tool reports what it extracts, the shell the file of a " > ".
void FakeCreatedFileInbox::Prepare(ProgramStart& start, std::optional<FileIdentity> erase_only)
{
    ++prepared_;
    erase_only_.push_back(erase_only);
    const std::string line = start.arguments.size() == 2 ? start.arguments[1] : std::string();
    // "PKUNZIP SONGS A.CMF" counts and "PKUNZIP -v SONGS" does not, unless the line also holds " >
    // ". A start without exactly two arguments leaves the line empty, so nothing is reported for
    // it.
    creating_ = (line.starts_with("PKUNZIP ") && !line.starts_with("PKUNZIP -")) ||
                line.find(" > ") != std::string::npos;
    before_ = RegularFiles(files_);
}

std::vector<CreatedFile> FakeCreatedFileInbox::Collect()
{
    std::vector<CreatedFile> created;
    if (!reporting_ || !creating_) return created;
    for (const auto& [name, identity] : RegularFiles(files_)) {
        const auto was = before_.find(name);
        // A file written in place keeps its identity and is passed over; one replaced through
        // FakeFileSystem::Add has a new inode and is reported.
        if (was != before_.end() && was->second == identity) continue;
        OpenResult opened = files_.Open(name, OpenMode::Read);
        if (!opened.file) continue;
        if (const auto status = opened.file->Status(); status && on_report_)
            on_report_(name, *status);
        created.push_back({name, std::move(opened.file)});
    }
    // Collect needs a fresh Prepare each time: against an empty snapshot every regular file would
    // look new.
    before_.clear();
    return created;
}
