// host/work_files.cpp: the run's own files, matched by identity against what their names lead to.
#include "host/work_files.h"

#include <algorithm>
#include <chrono>
#include <utility>

WorkFiles::WorkFiles(FileSystem& files, ExitCleanup& cleanup, CreatedFileInbox* inbox,
                     WorkFileJournal* journal)
    : files_(files), cleanup_(cleanup), inbox_(inbox), journal_(journal)
{
    if (inbox_ == nullptr) return;
    inbox_->OnReport(
        [this](std::string_view name, const FileStatus& status) { Announce(name, status); });
    inbox_->OnTemporaryName([this](std::string_view name) {
        if (name.empty() || name.find('/') != std::string_view::npos) return;
        if (journal_ != nullptr) journal_->ExpectingTemporary(name);
        temporaries_.push_back({std::string(name), TemporarySince()});
    });
}

WorkFiles::~WorkFiles()
{
    for (const Held& held : held_)
        cleanup_.ForgetCreatedFile(held.identity);
}

void WorkFiles::Expect(std::string_view name)
{
    if (journal_ != nullptr) journal_->Expecting(name);
}

std::int64_t TemporarySince()
{
    // File times come from a clock that may lag this one a little: a margin keeps a file made
    // just after the announcement from reading as older.
    const auto now = std::chrono::system_clock::now() - std::chrono::milliseconds(100);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
}

bool BornUnderItSince(FileSystem& files, std::string_view name, std::int64_t since_nanoseconds)
{
    const auto status = files.StatusOf(name);
    if (!status || status->kind != EntryKind::RegularFile || status->links != 1) return false;
    return status->born_nanoseconds.value_or(status->changed_nanoseconds) >= since_nanoseconds;
}

void WorkFiles::Announce(std::string_view name, const FileStatus& status)
{
    if (status.kind != EntryKind::RegularFile || name.empty() ||
        name.find('/') != std::string_view::npos) {
        return;
    }
    cleanup_.WatchCreatedFile(name, status.identity);
    if (journal_ != nullptr) journal_->Created(name, status, true);
    announced_.emplace_back(std::string(name), status.identity);
}

void WorkFiles::CollectReports()
{
    if (inbox_ == nullptr) return;
    for (CreatedFile& created : inbox_->Collect())
        Take(std::move(created.name), std::move(created.file), false, true);
    // A file announced and never named (its command died first, or found the name taken) is
    // no longer looked for.
    for (const auto& announced : std::exchange(announced_, {})) {
        const auto& [name, identity] = announced;
        const auto same = [&](const Held& held) { return held.identity == announced.second; };
        if (std::any_of(held_.begin(), held_.end(), same)) continue;
        cleanup_.ForgetCreatedFile(identity);
        if (journal_ != nullptr) journal_->Gone(name);
    }
    // A file its command left under an announced name (killed before it renamed it, or before
    // it reported it) goes now, unless it is one the run holds; the record lets go of the name
    // either way.
    for (const Temporary& temporary : std::exchange(temporaries_, {})) {
        const auto held_here = [&](const Held& held) { return held.name == temporary.name; };
        if (std::none_of(held_.begin(), held_.end(), held_here) &&
            BornUnderItSince(files_, temporary.name, temporary.since_nanoseconds)) {
            [[maybe_unused]] const int removed = files_.Remove(temporary.name);
        }
        if (journal_ != nullptr) journal_->TemporaryGone(temporary.name);
    }
    Refresh();
}

void WorkFiles::Refresh()
{
    for (Held& held : held_) {
        const auto status = held.file->Status();
        if (!status || *status == held.recorded || status->links == 0) continue;
        held.recorded = *status;
        if (journal_ != nullptr) journal_->Created(held.name, *status, false);
    }
}

int WorkFiles::CreateOwnFile(std::string_view name)
{
    std::optional<FileIdentity> made;
    const int error = files_.CreateKnown(name, [&](const FileStatus& status) {
        cleanup_.WatchCreatedFile(name, status.identity);
        if (journal_ != nullptr) journal_->Created(name, status, true);
        made = status.identity;
    });
    if (error != 0) {
        if (made) {
            cleanup_.ForgetCreatedFile(*made);
            if (journal_ != nullptr) journal_->Gone(name);
        }
        return error;
    }
    OpenResult opened = files_.Open(name, OpenMode::Read);
    const auto status = opened.file ? opened.file->Status() : std::nullopt;
    if (status && made && status->identity == *made)
        Take(std::string(name), std::move(opened.file), true, true);
    return 0;
}

void WorkFiles::Adopt(std::string_view name, const FileStatus& created)
{
    OpenResult opened = files_.Open(name, OpenMode::Read);
    if (!opened.file) return;
    const auto status = opened.file->Status();
    if (!status || status->identity != created.identity) return;
    Take(std::string(name), std::move(opened.file), true, false);
}

// Only a regular file with a plain name of the working area that leads to it, once.
void WorkFiles::Take(std::string name, std::unique_ptr<OpenFile> file, bool still_written,
                     bool announced)
{
    const auto status = file->Status();
    if (!status || status->kind != EntryKind::RegularFile || name.empty() ||
        name.find('/') != std::string::npos) {
        return;
    }
    // The name must lead to that very file itself, not through a link.
    const auto named = files_.StatusOf(name);
    if (!named || named->kind != EntryKind::RegularFile || named->identity != status->identity)
        return;
    const auto same = [&](const Held& held) { return held.identity == status->identity; };
    if (std::any_of(held_.begin(), held_.end(), same)) return;
    if (!announced) cleanup_.WatchCreatedFile(name, status->identity);
    // An announced file still being written is recorded as it is already.
    if (journal_ != nullptr && !(announced && still_written))
        journal_->Created(name, *status, still_written);
    held_.push_back({std::move(name), status->identity, std::move(file), *status});
}

std::optional<FileIdentity> WorkFiles::OwnFileUnder(std::string_view name)
{
    const Lookup lookup = LookUp(files_, name);
    if (lookup.error != 0 || !lookup.entry || lookup.entry->symbolic_link ||
        lookup.entry->kind != EntryKind::RegularFile) {
        return std::nullopt;
    }
    const auto status = files_.StatusOf(lookup.path);
    if (!status || status->kind != EntryKind::RegularFile) return std::nullopt;
    for (const Held& held : held_)
        if (held.identity == status->identity) return held.identity;
    return std::nullopt;
}

void WorkFiles::Settle()
{
    std::erase_if(held_, [&](Held& held) {
        const auto status = held.file->Status();
        if (status && status->links > 0) return false;
        cleanup_.ForgetCreatedFile(held.identity);
        if (journal_ != nullptr) journal_->Gone(held.name);
        return true;
    });
}

void WorkFiles::EraseAllNow()
{
    for (const Held& held : held_) {
        const auto status = files_.StatusOf(held.name);
        // The run ends: a file that cannot be removed now stays in the record, which a later
        // run removes it by.
        if (status && status->identity == held.identity) {
            [[maybe_unused]] const int removed = files_.Remove(held.name);
        }
    }
    Settle();
}
