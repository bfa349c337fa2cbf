// tools/shell/shell_error.h: a command that cannot be done, with the one line the shell shows.
#pragma once

#include <string>
#include <utility>

struct ShellError {
    explicit ShellError(std::string text) : message(std::move(text)) {}
    std::string message; // one sentence, without a line end
};

// The messages a DOS-era interpreter gives, which a user of the jukebox recognises on its screen.
inline constexpr const char* BadCommandMessage = "Bad command or file name";
inline constexpr const char* FileNotFoundMessage = "File not found";
inline constexpr const char* AccessDeniedMessage = "Access denied";
inline constexpr const char* SyntaxErrorMessage = "Syntax error";
inline constexpr const char* TooManyParametersMessage = "Too many parameters";
inline constexpr const char* ParameterMissingMessage = "Required parameter missing";
