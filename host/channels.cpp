// host/channels.cpp: numbered text channels over files of the working area, read item by item
// and written line by line through a 512-byte buffer each, and deletion of files by pattern.
#include "host/channels.h"

#include <array>
#include <cerrno>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/error_code.h"
#include "common/short_names.h"
#include "system/file_system.h"
#include "system/posix_errors.h"

namespace {

constexpr Integer FirstChannel = 1;
constexpr Integer LastChannel = 255;
constexpr std::size_t BufferSize = 512;

constexpr char Nul = 0;
constexpr char Tab = 9;
constexpr char LineFeed = 10;
constexpr char CarriageReturn = 13;
constexpr char EndOfData = 26; // Ctrl-Z
constexpr char Blank = ' ';
constexpr char Quote = '"';
constexpr char Comma = ',';

struct Channel {
    ChannelMode mode;
    std::string path; // the file as found in its directory, for the checks of code 55
    std::unique_ptr<OpenFile> file;
    std::array<char, BufferSize> buffer{};
    std::size_t count = 0;    // valid bytes in the buffer
    std::size_t position = 0; // of the next byte to deliver or the next free place
    bool exhausted = false;   // input: the end of the data has been met
    bool pending_truncation =
        true;             // output: the file keeps its old bytes until the first write-out
    bool created = false; // output: the file did not exist and the opening made it
};

bool IsChannelNumber(Integer number)
{
    return number >= FirstChannel && number <= LastChannel;
}

bool HasWildcards(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

// The characters the host refuses in a name, besides control characters; a colon is allowed
// only after a drive letter.
bool IsRefusedCharacter(char c)
{
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
    constexpr std::string_view Refused = "\"+,:;<=>[]|";
    return Refused.find(c) != std::string_view::npos;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

enum class Wildcards { Refused, InLastPart };

// The name without its drive letter, or a failure with 64 (malformed) or 68 (no such drive).
// Linux has no drives: the working area is drive C, the only one there is.
std::string CheckedName(std::string_view name, Wildcards wildcards)
{
    const bool has_drive = name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0]);
    const std::string_view rest = has_drive ? name.substr(2) : name;
    for (const char c : rest)
        if (IsRefusedCharacter(c)) Raise(ErrorCode::BadFileName);
    if (has_drive && name[0] != 'C' && name[0] != 'c') Raise(ErrorCode::DeviceUnavailable);

    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find_first_of("/\\", start);
        const std::string_view part =
            rest.substr(start, end == std::string_view::npos ? end : end - start);
        const bool last = end == std::string_view::npos;
        if (part.find('.') != part.rfind('.')) Raise(ErrorCode::BadFileName);
        if (HasWildcards(part) && (!last || wildcards == Wildcards::Refused))
            Raise(ErrorCode::BadFileName);
        if (last) {
            if (part.empty() && !rest.empty()) Raise(ErrorCode::BadFileName);
            break;
        }
        start = end + 1;
    }
    return std::string(rest);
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

// The next byte of an input channel; none when the end of the data is met, which exhausts the
// channel for good. A refused read leaves the channel as it was.
std::optional<char> TakeByte(Channel& channel)
{
    if (channel.exhausted) return std::nullopt;
    if (channel.position == channel.count) {
        const ByteCount read = channel.file->Read(channel.buffer);
        if (read.error != 0) Raise(CodeForErrno(ErrnoContext::Read, read.error));
        channel.count = read.count;
        channel.position = 0;
        if (read.count == 0) {
            channel.exhausted = true;
            return std::nullopt;
        }
    }
    const char byte = channel.buffer[channel.position++];
    if (byte == EndOfData) {
        channel.exhausted = true;
        return std::nullopt;
    }
    return byte;
}

// Gives back the byte TakeByte delivered last; it is still in the buffer.
void PutBack(Channel& channel)
{
    --channel.position;
}

void Append(std::string& raw, char byte)
{
    // A text holds at most MaxTextLength bytes; the raw text of a quoted item one more, its quote.
    if (raw.size() > MaxTextLength) Raise(ErrorCode::OutOfStringSpace);
    raw += byte;
}

// After a quoted item, or an item stopped by the end of the data: blanks, then one comma or
// one line end.
void ConsumeAfterItem(Channel& channel)
{
    std::optional<char> byte = TakeByte(channel);
    while (byte == Blank)
        byte = TakeByte(channel);
    if (!byte || *byte == Comma) return;
    if (*byte == CarriageReturn) {
        if (const auto next = TakeByte(channel); next && *next != LineFeed) PutBack(channel);
        return;
    }
    PutBack(channel);
}

// The first stage of reading an item: its raw text, with the delimiters after it consumed.
std::string RawItem(Channel& channel)
{
    std::optional<char> byte = TakeByte(channel);
    while (byte == Blank)
        byte = TakeByte(channel);
    if (!byte) Raise(ErrorCode::InputPastEnd);

    std::string raw;
    if (*byte == Quote) {
        raw += Quote;
        while ((byte = TakeByte(channel)) && *byte != Quote)
            if (*byte != Nul) Append(raw, *byte);
        ConsumeAfterItem(channel);
        return raw;
    }

    // A line feed is dropped, and so is one CR right after dropped line feeds, so lines ended
    // by LF alone run together.
    bool after_line_feed = false;
    for (; byte; byte = TakeByte(channel)) {
        const char c = *byte;
        if (c == Comma) return raw;
        if (c == CarriageReturn) {
            if (after_line_feed) {
                after_line_feed = false;
                continue;
            }
            if (const auto next = TakeByte(channel); next && *next != LineFeed) PutBack(channel);
            return raw;
        }
        after_line_feed = c == LineFeed;
        if (c != LineFeed && c != Nul) Append(raw, c);
    }
    ConsumeAfterItem(channel);
    return raw;
}

// The second stage: the item taken out of its raw text.
Text ItemOf(std::string_view raw)
{
    constexpr char Skipped[] = {Blank, Tab, LineFeed};
    const std::size_t start = raw.find_first_not_of(std::string_view(Skipped, sizeof Skipped));
    if (start == std::string_view::npos) return {};
    const std::string_view rest = raw.substr(start);
    if (rest.front() == Quote) {
        const std::string_view quoted = rest.substr(1);
        return Text(quoted.substr(0, quoted.find(Quote)));
    }
    return TrimTrailingBlanks(rest.substr(0, rest.find(Comma)));
}

// Hands the buffered bytes of an output channel to the host, cutting the file first when that
// is still pending. Returns the code of a refusal; 61 when the host wrote fewer bytes than given.
std::optional<ErrorCode> WriteOut(Channel& channel)
{
    if (channel.pending_truncation) {
        if (const int error = channel.file->TruncateHere())
            return CodeForErrno(ErrnoContext::Write, error);
        channel.pending_truncation = false;
    }
    if (channel.count == 0) return std::nullopt;
    const ByteCount written = channel.file->Write({channel.buffer.data(), channel.count});
    if (written.count == channel.count && written.error == 0) {
        channel.count = 0;
        return std::nullopt;
    }
    // What the host took is in the file; the rest stays buffered for a later write-out.
    std::copy(channel.buffer.begin() + static_cast<std::ptrdiff_t>(written.count),
              channel.buffer.begin() + static_cast<std::ptrdiff_t>(channel.count),
              channel.buffer.begin());
    channel.count -= written.count;
    return written.error == 0 ? ErrorCode::DiskFull
                              : CodeForErrno(ErrnoContext::Write, written.error);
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
        if (channel.count == BufferSize) {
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
    const ListResult listing = files_.List(parts.directory);
    if (listing.error != 0)
        Raise(CodeForErrno(ErrnoContext::Delete, ListingRefusal(listing.error)));

    const std::vector<std::size_t> matches =
        SelectedByPattern(parts.last, listing.entries, DirectoryAliases(listing.entries));
    if (matches.empty()) Raise(ErrorCode::FileNotFound);

    for (const std::size_t i : matches) {
        const std::string path = JoinPath(parts.directory, listing.entries[i].name);
        if (state_->OpenOnAnyChannel(path)) Raise(ErrorCode::FileAlreadyOpen);
        if (const int error = files_.Remove(path)) Raise(CodeForErrno(ErrnoContext::Delete, error));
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
