// common/command_line.cpp: the one command-line reader of the five programs.
#include "common/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/printable_text.h"
#include "common/text.h"

namespace {

constexpr std::string_view LicenceLines =
    "Copyright (c) the jukebox developers\n"
    "Released under the MIT licence: you may use, copy, change and hand on this\n"
    "program. It comes with no warranty.\n";

bool IsNamed(std::string_view argument, std::span<const std::string_view> names)
{
    return std::find(names.begin(), names.end(), argument) != names.end();
}

bool LooksLikeOption(std::string_view argument)
{
    return argument.size() > 1 && argument.front() == '-';
}

} // namespace

ArgumentReader::ArgumentReader(std::vector<std::string> arguments)
    : arguments_(std::move(arguments))
{
    SkipEndOfOptions();
}

bool ArgumentReader::AtEnd() const
{
    return next_ == arguments_.size();
}

// Called after every argument taken, so that AtEnd is true after a trailing "--".
void ArgumentReader::SkipEndOfOptions()
{
    if (!options_ended_ && !AtEnd() && arguments_[next_] == "--") {
        options_ended_ = true;
        ended_at_ = next_;
        ++next_;
    }
}

void ArgumentReader::Take(std::size_t count)
{
    next_ += count;
    SkipEndOfOptions();
}

bool ArgumentReader::Flag(std::span<const std::string_view> names)
{
    if (options_ended_ || AtEnd() || !IsNamed(arguments_[next_], names)) return false;
    Take(1);
    return true;
}

bool ArgumentReader::DosSwitch(char letter)
{
    if (options_ended_ || AtEnd()) return false;
    const std::string& argument = arguments_[next_];
    if (argument.size() != 2 || argument[0] != '/' ||
        UpperAscii(argument[1]) != UpperAscii(letter)) {
        return false;
    }
    Take(1);
    return true;
}

std::optional<std::string> ArgumentReader::Option(std::span<const std::string_view> names)
{
    if (options_ended_ || AtEnd()) return std::nullopt;
    const std::string argument = arguments_[next_];
    for (const std::string_view name : names) {
        if (argument == name) {
            // The value is the next argument as it is, even "--" or one starting with '-'.
            if (next_ + 1 == arguments_.size()) {
                throw UsageError(std::string(name) + " wants a value");
            }
            const std::string value = arguments_[next_ + 1];
            Take(2);
            return value;
        }
        if (name.starts_with("--") && argument.size() > name.size() && argument.starts_with(name) &&
            argument[name.size()] == '=') {
            Take(1);
            return argument.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::string ArgumentReader::Operand()
{
    if (AtEnd()) throw UsageError("an argument is missing");
    const std::string argument = arguments_[next_];
    if (!options_ended_ && LooksLikeOption(argument)) {
        throw UsageError("there is no option " + Printable(argument));
    }
    Take(1);
    return argument;
}

std::vector<std::string> ArgumentReader::Rest()
{
    // A "--" skipped just now is given back: it belongs to what follows.
    const std::size_t from = options_ended_ && ended_at_ + 1 == next_ ? ended_at_ : next_;
    std::vector<std::string> rest(arguments_.begin() + static_cast<std::ptrdiff_t>(from),
                                  arguments_.end());
    next_ = arguments_.size();
    return rest;
}

long long WholeNumber(std::string_view option, std::string_view text, long long lowest,
                      long long highest)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        throw UsageError(std::string(option) + " wants a whole number from " +
                         std::to_string(lowest) + " to " + std::to_string(highest) + ", not \"" +
                         Printable(text) + "\"");
    }
    return value;
}

std::string VersionText(std::string_view program, std::string_view detail)
{
    std::string text(program);
    text += " " JUKEBOX_VERSION;
    if (!detail.empty()) {
        text += ' ';
        text += detail;
    }
    text += '\n';
    text += LicenceLines;
    return text;
}

int PrintAnswer(std::string_view program, std::string_view text, std::FILE* out, std::FILE* err)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (written && std::fflush(out) == 0) return ExitSuccess;
    const int failure = errno;
    std::fprintf(err, "%.*s: cannot write to standard output: %s\n",
                 static_cast<int>(program.size()), program.data(), std::strerror(failure));
    return ExitFailure;
}

int RunTool(std::string_view program, std::string_view usage, std::FILE* err,
            const std::function<int()>& body)
{
    try {
        return body();
    } catch (const UsageError& error) {
        std::fprintf(err, "%.*s: %s (usage: %.*s)\n", static_cast<int>(program.size()),
                     program.data(), error.what(), static_cast<int>(usage.size()), usage.data());
        return ExitUsage;
    } catch (const ToolError& error) {
        std::fprintf(err, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                     error.what());
        return ExitFailure;
    }
}
