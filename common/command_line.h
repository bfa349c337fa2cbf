// common/command_line.h: the one command-line reader of the five programs, and the way each of
// them answers --help and --version and reports a failure: one line on stderr, status 2 for a
// command line it cannot use, 1 for anything else that failed.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_error.h"

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1; // asked for something sensible that could not be done
constexpr int ExitUsage = 2;   // the command line itself makes no sense

// A command line the program cannot use. RunTool adds the usage line after the sentence.
struct UsageError : ToolError {
    using ToolError::ToolError;
};

// The names every program answers, and the one that keeps -V for something of its own.
inline constexpr std::string_view HelpNames[] = {"-h", "--help"};
inline constexpr std::string_view VersionNames[] = {"-V", "--version"};
inline constexpr std::string_view LongVersionName[] = {"--version"};

// Reads the arguments front to back. The program asks, argument by argument, whether it is one
// of its flags or options, and takes it as an operand when it is neither:
//
//     ArgumentReader reader(arguments);
//     while (!reader.AtEnd()) {
//         if (reader.Flag(HelpNames)) help = true;
//         else if (auto rate = reader.Option({"--rate"})) rate_hz = WholeNumber(...);
//         else songs.push_back(reader.Operand());
//     }
//
// "--" ends the options: every argument after it is an operand, and "-" alone always is one.
class ArgumentReader {
public:
    explicit ArgumentReader(std::vector<std::string> arguments);

    bool AtEnd() const;

    // True, and the argument is taken, when the next one is any of the names.
    bool Flag(std::span<const std::string_view> names);
    bool Flag(std::initializer_list<std::string_view> names) { return Flag(Span(names)); }

    // A DOS-style switch such as /Q or /C, in either case.
    bool DosSwitch(char letter);

    // An option with a value: "NAME VALUE" for any of the names, or "NAME=VALUE" for a long
    // one (starting with "--"). Nothing taken when the next argument is none of them; a
    // UsageError when the value is missing.
    std::optional<std::string> Option(std::span<const std::string_view> names);
    std::optional<std::string> Option(std::initializer_list<std::string_view> names)
    {
        return Option(Span(names));
    }

    // The next argument as an operand; a UsageError when it looks like an option nobody asked
    // about ("there is no option -x", the option made printable).
    std::string Operand();

    // Everything not yet taken, as it is, options and all (the shell's command line after /C).
    std::vector<std::string> Rest();

private:
    static std::span<const std::string_view> Span(std::initializer_list<std::string_view> names)
    {
        return {names.begin(), names.size()};
    }
    void SkipEndOfOptions();
    void Take(std::size_t count);

    std::vector<std::string> arguments_;
    std::size_t next_ = 0;
    bool options_ended_ = false;
    std::size_t ended_at_ = 0; // where the "--" was, once options_ended_
};

// TEXT as a whole number from LOWEST to HIGHEST, or a UsageError that names the option:
// "--rate wants a whole number from 8000 to 192000, not "fast"".
long long WholeNumber(std::string_view option, std::string_view text, long long lowest,
                      long long highest);

// The --version text: "PROGRAM 1.0.0[ DETAIL]", then the copyright and the licence.
std::string VersionText(std::string_view program, std::string_view detail = {});

// Writes TEXT to OUT (the --help or --version answer): ExitSuccess, or ExitFailure with a line
// on ERR when it could not be written.
int PrintAnswer(std::string_view program, std::string_view text, std::FILE* out, std::FILE* err);

// Runs a program's body and gives the one error style of the tools: a UsageError becomes
// "PROGRAM: SENTENCE (usage: USAGE)" and ExitUsage, a ToolError "PROGRAM: SENTENCE" and
// ExitFailure. Otherwise the body's own status.
int RunTool(std::string_view program, std::string_view usage, std::FILE* err,
            const std::function<int()>& body);
