// tests/support/files.h: a file's whole bytes read and written, and a text cut into lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Every byte of the file; throws std::runtime_error naming the file when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Makes the file hold exactly the bytes; throws std::runtime_error when it cannot.
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

// The lines of a text without their ends (LF, or CR LF); a last line without an end is a line,
// an end at the very end makes none.
std::vector<std::string> Lines(const std::string& text);
// The same for a DOS text, where only CR LF ends a line: a lone LF or CR stays in its line.
std::vector<std::string> CrLfLines(const std::string& text);
