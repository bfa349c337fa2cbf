// host/item_reader.h: an input channel's next item, read in two stages: the raw text up to its
// delimiter, then the item taken out of it.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"
#include "host/channel.h"

// The first stage of reading an item: its raw text, with the delimiters after it consumed.
std::string RawItem(Channel& channel);

// The second stage: the item taken out of its raw text.
Text ItemOf(std::string_view raw);
