// common/printable_text.h: names and titles from archives, songs or a command line made safe for
// a terminal, the same way in every program.
#pragma once

#include <string>
#include <string_view>

// The text with every byte outside printable ASCII (control bytes, DEL, bytes of 128 and up)
// replaced by '?', so that no member name or song title can move the cursor or ring a bell.
std::string Printable(std::string_view text);
