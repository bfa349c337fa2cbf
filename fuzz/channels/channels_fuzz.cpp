// fuzz/channels/channels_fuzz.cpp: ReadItem and AtEnd over arbitrary file bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/error_code.h"
#include "host/channels.h"
#include "tests/fakes/fake_file_system.h"

namespace {

void Check(bool holds)
{
    if (!holds) std::abort();
}

// Each byte value's count over all items can be no more than its count in the file's data.
void CheckEveryByteCameFromTheFile(const std::string& data, const std::vector<std::string>& items)
{
    std::array<std::size_t, 256> available{};
    for (const char byte : data)
        ++available[static_cast<unsigned char>(byte)];
    for (const auto& item : items) {
        for (const char byte : item) {
            auto& left = available[static_cast<unsigned char>(byte)];
            Check(left > 0);
            --left;
        }
    }
    Check(available[0] == static_cast<std::size_t>(
                              std::count(data.begin(), data.end(), '\0'))); // NULs never delivered
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string file(reinterpret_cast<const char*>(bytes), size);
    const std::string data = file.substr(0, file.find('\x1a')); // a Ctrl-Z ends the data
    FakeFileSystem files;
    files.Add("LISTING", file);
    Channels channels(files);

    // As the jukebox reads: an item, then the test for the end. Every item takes a byte.
    channels.OpenChannel(1, "LISTING", ChannelMode::Input);
    std::vector<std::string> items;
    bool at_end = false;
    for (std::size_t round = 0; round <= data.size() + 1 && !at_end; ++round) {
        try {
            items.push_back(channels.ReadItem(1));
        } catch (const Failure& failure) {
            Check(failure.code == ErrorCode::InputPastEnd ||
                  failure.code == ErrorCode::OutOfStringSpace);
        }
        at_end = channels.AtEnd(1);
    }
    Check(at_end);
    Check(channels.AtEnd(1));
    try {
        channels.ReadItem(1);
        Check(false);
    } catch (const Failure& failure) {
        Check(failure.code == ErrorCode::InputPastEnd);
    }
    CheckEveryByteCameFromTheFile(data, items);
    Check(files.ReadCalls() <= file.size() / 512 + 2);

    // Reading without the test gives the same items: the test consumes nothing.
    channels.OpenChannel(2, "LISTING", ChannelMode::Input);
    std::vector<std::string> again;
    for (std::size_t round = 0; round <= data.size() + 1; ++round) {
        try {
            again.push_back(channels.ReadItem(2));
        } catch (const Failure& failure) {
            if (failure.code == ErrorCode::InputPastEnd) break;
        }
    }
    Check(again == items);
    channels.CloseAllChannels();
    Check(files.OpenFiles() == 0);
    return 0;
}
