// host/channels.cpp: the table of numbered text channels over files of the working area: their
// opening, reading, writing and closing, and deletion of files by pattern.
#include "host/channels.h"

#include <cerrno>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/error_code.h"
#include "common/short_names.h"
#include "host/channel.h"
#include "host/channel_names.h"
#include "host/item_reader.h"
#include "system/file_system.h"
#include "system/posix_errors.h"

namespace {

constexpr Integer FirstChannel = 1;
constexpr Integer LastChannel = 255;

bool IsChannelNumber(Integer number)
{
    return number >= FirstChannel && number <= LastChannel;
}

bool IsHardwareFailure(ErrorCode code)
{
    switch (code) {
    case ErrorCode::DeviceTimeout:
    case ErrorCode::DeviceFault:
    case ErrorCode::OutOfPaper:
    case ErrorCode::DeviceIoError:
    case ErrorCode::DeviceUnavailable:
    case ErrorCode::DiskNotReady:
    case ErrorCode::DiskMediaError: return true;
    default: return false;
    }
}

} // namespace

struct Channels::State {
    std::map<Integer, std::unique_ptr<Channel>> channels;

    Channel* Find(Integer number)
    {
        const auto found = channels.find(number);
        return found == channels.end() ? nullptr : found->second.get();
    }

    Channel& Bound(Integer number)
    {
        Channel* channel = Find(number);
        if (channel == nullptr) Raise(ErrorCode::BadFileNameOrNumber);
        return *channel;
    }

    bool OpenOnAnyChannel(std::string_view path) const
    {
        for (const auto& [number, channel] : channels)
            if (SameNameIgnoringCase(channel->path, path)) return true;
        return false;
    }
};

Channels::Channels(FileSystem& files) : files_(files), state_(std::make_unique<State>()) {}

Channels::~Channels() = default;

void Channels::OpenChannel(Integer number, std::string_view name, ChannelMode mode)
{
    if (name.empty()) Raise(ErrorCode::BadFileNameOrNumber);
    const std::string checked = CheckedName(name, Wildcards::Refused);
    if (checked.empty()) Raise(ErrorCode::BadFileNameOrNumber);
    if (!IsChannelNumber(number)) Raise(ErrorCode::BadFileNameOrNumber);
    if (state_->Find(number) != nullptr) Raise(ErrorCode::FileAlreadyOpen);

    const Lookup lookup = LookUp(files_, checked);
    if (mode == ChannelMode::Output && state_->OpenOnAnyChannel(lookup.path))
        Raise(ErrorCode::FileAlreadyOpen);

    std::unique_ptr<OpenFile> file;
    bool created = false;
    if (mode == ChannelMode::Input) {
        if (lookup.error != 0) Raise(CodeForErrno(ErrnoContext::OpenInput, lookup.error));
        if (!lookup.entry) Raise(ErrorCode::FileNotFound);
        OpenResult opened = files_.Open(lookup.path, OpenMode::Read);
        if (!opened.file) Raise(CodeForErrno(ErrnoContext::OpenInput, opened.error));
        file = std::move(opened.file);
    } else {
        if (lookup.error != 0) Raise(CodeForErrno(ErrnoContext::OpenOutput, lookup.error));
        OpenResult opened{nullptr, ENOENT};
        if (lookup.entry) opened = files_.Open(lookup.path, OpenMode::Write);
        if (!opened.file && opened.error == ENOENT) {
            // Created under the name as given, so the jukebox's own files get its upper-case names.
            const int error = files_.Create(lookup.path);
            if (error != 0 && error != EEXIST) Raise(CodeForErrno(ErrnoContext::Create, error));
            created = error == 0;
            opened = files_.Open(lookup.path, OpenMode::Write);
        }
        if (!opened.file) Raise(CodeForErrno(ErrnoContext::OpenOutput, opened.error));
        file = std::move(opened.file);
    }

    try {
        auto channel = std::make_unique<Channel>();
        channel->mode = mode;
        channel->path = lookup.path;
        channel->file = std::move(file);
        channel->created = created;
        state_->channels.emplace(number, std::move(channel));
    } catch (const std::bad_alloc&) {
        Raise(ErrorCode::OutOfMemory);
    }
}

Text Channels::ReadItem(Integer number)
{
    Channel& channel = state_->Bound(number);
    if (channel.mode != ChannelMode::Input) Raise(ErrorCode::InputPastEnd);
    try {
        return ItemOf(RawItem(channel));
    } catch (const std::bad_alloc&) {
        Raise(ErrorCode::OutOfStringSpace);
    }
}

bool Channels::AtEnd(Integer number)
{
    Channel& channel = state_->Bound(number);
    if (channel.mode != ChannelMode::Input) Raise(ErrorCode::BadFileMode);
    if (!TakeByte(channel)) return true;
    PutBack(channel);
    return false;
}

void Channels::WriteLine(Integer number, std::string_view text)
{
    Channel& channel = state_->Bound(number);
    if (channel.mode != ChannelMode::Output) Raise(ErrorCode::BadFileMode);
    const auto store = [&](char byte) {
        if (channel.count == ChannelBufferSize) {
            if (const auto code = WriteOut(channel)) {
                // A full disk ends the channel at once; the bytes not written are lost.
                if (*code == ErrorCode::DiskFull) state_->channels.erase(number);
                Raise(*code);
            }
        }
        channel.buffer[channel.count++] = byte;
    };
    for (const char byte : text)
        store(byte);
    store(CarriageReturn);
    store(LineFeed);
}

void Channels::CloseChannel(Integer number)
{
    Channel* channel = state_->Find(number);
    if (channel == nullptr) return;
    const ErrnoContext context =
        channel->mode == ChannelMode::Output ? ErrnoContext::Write : ErrnoContext::Read;
    std::optional<ErrorCode> code;
    if (channel->mode == ChannelMode::Output) {
        code = WriteOut(*channel);
        // After a hardware failure the channel stays bound, so closing it again can retry.
        if (code && IsHardwareFailure(*code)) Raise(*code);
    }
    const int close_error = channel->file->Close();
    state_->channels.erase(number);
    if (code) Raise(*code);
    if (close_error != 0) Raise(CodeForErrno(context, close_error));
}

void Channels::CloseAllChannels()
{
    std::vector<Integer> numbers;
    for (const auto& [number, channel] : state_->channels)
        numbers.push_back(number);
    std::optional<Failure> first_failure;
    for (const Integer number : numbers) {
        try {
            CloseChannel(number);
        } catch (const Failure& failure) {
            if (!first_failure) first_failure = failure;
        }
    }
    if (first_failure) throw *first_failure;
}

void Channels::DeleteFiles(std::string_view pattern)
{
    const NameParts parts = SplitName(CheckedName(pattern, Wildcards::InLastPart));
    const auto refused = [](int error) { Raise(CodeForErrno(ErrnoContext::Delete, error)); };
    const PatternSelection selected = SelectFiles(files_, parts.directory, parts.last);
    if (selected.error != 0) refused(selected.error);
    std::vector<std::string> matches;
    for (const ShortName& name : selected.names)
        matches.push_back(JoinPath(parts.directory, name.real_name));
    if (matches.empty()) Raise(ErrorCode::FileNotFound);

    for (const std::string& path : matches) {
        if (state_->OpenOnAnyChannel(path)) Raise(ErrorCode::FileAlreadyOpen);
        if (const int error = files_.Remove(path)) refused(error);
    }
}

std::optional<FileStatus> Channels::CreatedFileStatus(Integer number)
{
    Channel* channel = IsChannelNumber(number) ? state_->Find(number) : nullptr;
    if (channel == nullptr || !channel->created) return std::nullopt;
    return channel->file->Status();
}

bool Channels::FileExists(std::string_view name)
{
    try {
        const std::string checked = CheckedName(name, Wildcards::Refused);
        if (checked.empty()) return false;
        const Lookup lookup = LookUp(files_, checked);
        return lookup.error == 0 && lookup.entry && lookup.entry->kind == EntryKind::RegularFile;
    } catch (const Failure&) {
        return false;
    }
}

// Fails closed: a name that cannot be checked, or a directory that cannot be listed, is taken as
// in use, so that nothing is ever created or erased on a guess.
bool Channels::NameInUse(std::string_view name)
{
    try {
        const std::string checked = CheckedName(name, Wildcards::Refused);
        if (checked.empty()) return true;
        const Lookup lookup = LookUp(files_, checked);
        return lookup.error != 0 || lookup.entry.has_value();
    } catch (const Failure&) {
        return true;
    }
}
