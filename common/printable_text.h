// common/printable_text.h: names from an archive or a command line made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

// The text with every byte outside printable ASCII (control bytes, DEL, bytes of 128 and up)
// replaced by '?', so that no member name can move the cursor or ring a bell.
std::string Printable(std::string_view text);
