// tools/zip/pkunzip.cpp: the command line of the ZIP tool.
#include "tools/zip/pkunzip.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "common/printable_text.h"
#include "system/posix_file_system.h"
#include "tools/zip/archive.h"
#include "tools/zip/extraction.h"
#include "tools/zip/listing.h"
#include "tools/zip/tool_error.h"
#include "tools/zip/working_directory.h"

#ifndef JUKEBOX_VERSION
#define JUKEBOX_VERSION "unknown"
#endif

namespace {

constexpr int Success = 0;
constexpr int Failed = 1;
constexpr std::string_view MaxSizeOption = "--max-size";

constexpr const char* HelpText =
    "Usage: pkunzip -vn NAME\n"
    "       pkunzip [--max-size BYTES] NAME MEMBER...\n"
    "\n"
    "Lists or extracts the members of the ZIP archive NAME (NAME.ZIP or NAME, by its\n"
    "short alias or real name, in any case) in the current directory.\n"
    "\n"
    "  -vn               list the members, sorted by name: length, method, size, ratio,\n"
    "                    date, time, CRC-32 and, last, the member's short alias\n"
    "  MEMBER...         extract each member (by alias or real name) into the current\n"
    "                    directory as a new file named by its alias; an existing file is\n"
    "                    never replaced\n"
    "  --max-size BYTES  refuse a member longer than BYTES (K, M and G suffixes allowed;\n"
    "                    default 64M)\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Messages go to standard error; the exit status is 0 only when everything asked for\n"
    "was done.\n";

constexpr const char* UsageHint =
    " (usage: pkunzip -vn NAME, or pkunzip [--max-size BYTES] NAME MEMBER...)";

struct CommandLine {
    bool list = false;
    bool help = false;
    bool version = false;
    std::uint64_t max_size = DefaultMaxMemberSize;
    std::vector<std::string> operands;
};

bool IsListOption(std::string_view argument)
{
    return SameNameIgnoringCase(argument, "-vn") || SameNameIgnoringCase(argument, "-v");
}

// A byte count with an optional K, M or G (powers of 1024).
std::optional<std::uint64_t> ParseSize(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    std::uint64_t unit = 1;
    switch (text.back()) {
    case 'k':
    case 'K': unit = 1ull << 10; break;
    case 'm':
    case 'M': unit = 1ull << 20; break;
    case 'g':
    case 'G': unit = 1ull << 30; break;
    default: break;
    }
    if (unit != 1) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        const auto added = static_cast<std::uint64_t>(digit - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - added) / 10) return std::nullopt;
        value = value * 10 + added;
    }
    if (value > std::numeric_limits<std::uint64_t>::max() / unit) return std::nullopt;
    return value * unit;
}

// Throws ToolError with the usage problem.
CommandLine Parse(const std::vector<std::string>& arguments)
{
    CommandLine command;
    bool options_ended = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        if (options_ended || argument.size() < 2 || argument.front() != '-') {
            command.operands.emplace_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help") {
            command.help = true;
        } else if (argument == "--version") {
            command.version = true;
        } else if (IsListOption(argument)) {
            command.list = true;
        } else if (argument == MaxSizeOption ||
                   argument.substr(0, MaxSizeOption.size() + 1) == "--max-size=") {
            std::string_view value;
            if (argument == MaxSizeOption) {
                if (++at == arguments.size()) throw ToolError("--max-size needs a byte count");
                value = arguments[at];
            } else {
                value = argument.substr(MaxSizeOption.size() + 1);
            }
            const auto size = ParseSize(value);
            if (!size) throw ToolError("--max-size needs a byte count, not " + Printable(value));
            command.max_size = *size;
        } else {
            throw ToolError("unknown option " + Printable(argument));
        }
    }
    if (command.help || command.version) return command;
    if (command.operands.empty()) throw ToolError("no archive named");
    if (command.list && command.operands.size() != 1) {
        throw ToolError("-vn lists one archive and takes no member names");
    }
    if (!command.list && command.operands.size() < 2) throw ToolError("no member named");
    return command;
}

void Report(std::FILE* err, std::string_view context, std::string_view message)
{
    std::fprintf(err, "pkunzip: %.*s: %.*s\n", static_cast<int>(context.size()), context.data(),
                 static_cast<int>(message.size()), message.data());
}

int List(const Archive& archive, const std::string& shown_name, std::FILE* out, std::FILE* err)
{
    const std::string listing = FormatListing(archive, shown_name);
    const bool written = std::fwrite(listing.data(), 1, listing.size(), out) == listing.size();
    if (!written || std::fflush(out) != 0) {
        const int failure = errno;
        Report(err, shown_name, std::string("cannot write the listing: ") + std::strerror(failure));
        return Failed;
    }
    return Success;
}

int Extract(const Archive& archive, const std::string& shown_name, PosixFileSystem& files,
            const CommandLine& command, std::FILE* err)
{
    int status = Success;
    for (std::size_t at = 1; at < command.operands.size(); ++at) {
        const std::string& wanted = command.operands[at];
        try {
            const Member* member = archive.Find(wanted);
            if (member == nullptr) throw ToolError(Printable(wanted) + " is not in the archive");
            ExtractMember(archive, *member, files, command.max_size);
        } catch (const ToolError& error) {
            Report(err, shown_name, error.what());
            status = Failed;
        }
    }
    return status;
}

} // namespace

int RunPkunzip(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    CommandLine command;
    try {
        command = Parse(arguments);
    } catch (const ToolError& error) {
        std::fprintf(err, "pkunzip: %s%s\n", error.what(), UsageHint);
        return Failed;
    }
    if (command.help) {
        std::fputs(HelpText, out);
        return std::fflush(out) == 0 ? Success : Failed;
    }
    if (command.version) {
        std::fprintf(out, "pkunzip %s (libzip %s)\n", JUKEBOX_VERSION, zip_libzip_version());
        return std::fflush(out) == 0 ? Success : Failed;
    }

    const std::string& name = command.operands.front();
    std::string shown_name = Printable(name);
    try {
        PosixFileSystem files;
        if (files.RootError() != 0) {
            throw ToolError(std::string("cannot read the current directory: ") +
                            std::strerror(files.RootError()));
        }
        ArchiveFile found = OpenArchiveFile(files, name);
        shown_name = found.shown_name;
        const Archive archive(std::move(found.file));
        if (command.list) return List(archive, shown_name, out, err);
        return Extract(archive, shown_name, files, command, err);
    } catch (const ToolError& error) {
        Report(err, shown_name, error.what());
    } catch (const std::bad_alloc&) {
        Report(err, shown_name, "there is not enough memory");
    }
    return Failed;
}
