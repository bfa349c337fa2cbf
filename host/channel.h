// host/channel.h: one open text channel: its file and its 512-byte buffer, read byte by byte and
// written out whole; and the character codes of the channels' text.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "common/error_code.h"
#include "host/channels.h"
#include "system/file_system.h"

constexpr std::size_t ChannelBufferSize = 512;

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
    std::array<char, ChannelBufferSize> buffer{};
    std::size_t count = 0;    // valid bytes in the buffer
    std::size_t position = 0; // of the next byte to deliver or the next free place
    bool exhausted = false;   // input: the end of the data has been met
    bool pending_truncation =
        true;             // output: the file keeps its old bytes until the first write-out
    bool created = false; // output: the file did not exist and the opening made it
};

// The next byte of an input channel; none when the end of the data is met, which exhausts the
// channel for good. A refused read leaves the channel as it was.
std::optional<char> TakeByte(Channel& channel);

// Gives back the byte TakeByte delivered last; it is still in the buffer.
void PutBack(Channel& channel);

// Hands the buffered bytes of an output channel to the host, cutting the file first when that
// is still pending. Returns the code of a refusal; 61 when the host wrote fewer bytes than given.
std::optional<ErrorCode> WriteOut(Channel& channel);
