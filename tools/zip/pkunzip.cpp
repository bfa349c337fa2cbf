// tools/zip/pkunzip.cpp: the command line of the ZIP tool.
#include "tools/zip/pkunzip.h"

#include <bzlib.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "common/command_line.h"
#include "common/printable_text.h"
#include "system/posix_file_system.h"
#include "tools/zip/archive.h"
#include "tools/zip/extraction.h"
#include "tools/zip/listing.h"
#include "tools/zip/tool_error.h"
#include "tools/zip/working_directory.h"

namespace {

constexpr std::string_view ProgramName = "pkunzip";
constexpr std::string_view Usage = "pkunzip -vn NAME, or pkunzip [--max-size BYTES] NAME MEMBER...";

// -v and -V stay the listing, as they always were: the version is --version alone.
constexpr std::string_view ListNames[] = {"-vn", "-vN", "-Vn", "-VN", "-v", "-V"};
constexpr std::string_view MaxSizeNames[] = {"--max-size"};

constexpr const char* HelpText =
    "Usage: pkunzip -vn NAME\n"
    "       pkunzip [--max-size BYTES] NAME MEMBER...\n"
    "\n"
    "Lists or extracts the members of the ZIP archive NAME (NAME.ZIP or NAME, by its\n"
    "short alias or real name, in any case) in the current directory.\n"
    "\n"
    "  -vn, -v, -V       list the members, sorted by name: length, method, size,\n"
    "                    ratio, date, time, CRC-32 and, last, the member's alias\n"
    "  MEMBER...         extract each member (by alias or real name) into the current\n"
    "                    directory as a new file named by its alias; an existing file\n"
    "                    is never replaced\n"
    "  --max-size BYTES  refuse a member longer than BYTES (K, M and G suffixes\n"
    "                    allowed; default 64M)\n"
    "  -h, --help        show this text\n"
    "  --version         show the version and the licence\n"
    "\n"
    "Messages go to standard error, one line each. Exit status: 0 when everything\n"
    "asked for was done, 1 when something failed, 2 for a command line that makes no\n"
    "sense.\n";

struct CommandLine {
    bool list = false;
    bool help = false;
    bool version = false;
    std::uint64_t max_size = DefaultMaxMemberSize;
    std::vector<std::string> operands;
};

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

// Throws UsageError with the problem.
CommandLine Parse(const std::vector<std::string>& arguments)
{
    CommandLine command;
    ArgumentReader reader(arguments);
    while (!reader.AtEnd()) {
        if (reader.Flag(HelpNames)) {
            command.help = true;
        } else if (reader.Flag(LongVersionName)) {
            command.version = true;
        } else if (reader.Flag(ListNames)) {
            command.list = true;
        } else if (const auto value = reader.Option(MaxSizeNames)) {
            const auto size = ParseSize(*value);
            if (!size) throw UsageError("--max-size needs a byte count, not " + Printable(*value));
            command.max_size = *size;
        } else {
            command.operands.push_back(reader.Operand());
        }
    }
    if (command.help || command.version) return command;
    if (command.operands.empty()) throw UsageError("no archive named");
    if (command.list && command.operands.size() != 1) {
        throw UsageError("-vn lists one archive and takes no member names");
    }
    if (!command.list && command.operands.size() < 2) throw UsageError("no member named");
    return command;
}

// "(zlib 1.2.13, libbz2 1.0.8)": the libraries that decode the members.
std::string LibraryVersions()
{
    const std::string_view bzip2 = BZ2_bzlibVersion();
    return std::string("(zlib ") + zlibVersion() + ", libbz2 " +
           std::string(bzip2.substr(0, bzip2.find(','))) + ")";
}

void Report(std::FILE* err, std::string_view context, std::string_view message)
{
    std::fprintf(err, "pkunzip: %.*s: %.*s\n", static_cast<int>(context.size()), context.data(),
                 static_cast<int>(message.size()), message.data());
}

int List(const Archive& archive, const std::string& shown_name, std::FILE* out, std::FILE* err)
{
    bool written = true;
    WriteListing(archive, shown_name, [&](std::string_view piece) {
        written = written && std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
    });
    if (!written || std::fflush(out) != 0) {
        const int failure = errno;
        Report(err, shown_name, std::string("cannot write the listing: ") + std::strerror(failure));
        return ExitFailure;
    }
    return ExitSuccess;
}

int Extract(const Archive& archive, const std::string& shown_name, PosixFileSystem& files,
            const CommandLine& command, std::FILE* err)
{
    int status = ExitSuccess;
    for (std::size_t at = 1; at < command.operands.size(); ++at) {
        const std::string& wanted = command.operands[at];
        try {
            const std::optional<Member> member = archive.Find(wanted);
            if (!member) throw ToolError(Printable(wanted) + " is not in the archive");
            ExtractMember(archive, *member, files, command.max_size);
        } catch (const ToolError& error) {
            Report(err, shown_name, error.what());
            status = ExitFailure;
        }
    }
    return status;
}

// Throws UsageError for the command line; every other failure it reports itself, each with the
// archive it concerns.
int Pkunzip(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    const CommandLine command = Parse(arguments);
    if (command.help) return PrintAnswer(ProgramName, HelpText, out, err);
    if (command.version) {
        return PrintAnswer(ProgramName, VersionText(ProgramName, LibraryVersions()), out, err);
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
        // The members named are looked for as their own aliases in the reading that opens it.
        const std::vector<std::string> wanted(command.operands.begin() + 1, command.operands.end());
        const Archive archive(std::move(found.file), wanted);
        if (command.list) return List(archive, shown_name, out, err);
        return Extract(archive, shown_name, files, command, err);
    } catch (const ToolError& error) {
        Report(err, shown_name, error.what());
    } catch (const std::bad_alloc&) {
        Report(err, shown_name, "there is not enough memory");
    }
    return ExitFailure;
}

} // namespace

int RunPkunzip(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    return RunTool(ProgramName, Usage, err, [&] { return Pkunzip(arguments, out, err); });
}
