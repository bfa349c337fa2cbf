// bench/channels/channels_bench.cpp: how often the host is asked for data while a listing is
// read, and how fast items come, over the in-memory file system and the real one.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/channels.h"
#include "system/posix_file_system.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/support/work_area.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Listing(std::size_t lines)
{
    std::string listing = " Volume in drive C is SONGS\r\n Directory of C:\\\r\n\r\n";
    for (std::size_t line = 0; line < lines; ++line) {
        char text[64];
        std::snprintf(text, sizeof text, "SONG%04zu ZIP    %3zu,%03zu 03-04-95  10:%02zua\r\n",
                      line, line % 1000, (line * 7) % 1000, line % 60);
        listing += text;
    }
    return listing + "      300 file(s)  1,234,567 bytes\r\n";
}

std::size_t ReadAllItems(Channels& channels, const char* name)
{
    channels.OpenChannel(5, name, ChannelMode::Input);
    std::size_t items = 0;
    do {
        channels.ReadItem(5);
        ++items;
    } while (!channels.AtEnd(5));
    channels.CloseChannel(5);
    return items;
}

double MicrosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

} // namespace

int main()
{
    // A 64 KB listing: host reads against their goal, and items per second.
    std::string big = Listing(1);
    while (big.size() < 64 * 1024)
        big += Listing(40);
    big.resize(64 * 1024);
    FakeFileSystem files;
    files.Add("ZEBL", big);
    Channels channels(files);
    constexpr int Rounds = 50;
    std::size_t items = 0;
    const auto start = Clock::now();
    for (int round = 0; round < Rounds; ++round)
        items += ReadAllItems(channels, "ZEBL");
    const double microseconds = MicrosecondsSince(start);
    std::printf("64 KB listing: %zu host reads per pass (goal <= %zu), %.0f items per second\n",
                files.ReadCalls() / Rounds, (big.size() + 511) / 512 + 1,
                items / microseconds * 1e6);

    // A 300-line listing, once through the fake and once through a real file.
    const std::string listing = Listing(300);
    files.Add("DSKFILES", listing);
    auto once = Clock::now();
    ReadAllItems(channels, "DSKFILES");
    std::printf("300-line listing (%zu bytes), in memory: %.1f us (goal < 1000 us)\n",
                listing.size(), MicrosecondsSince(once));

    const WorkArea directory;
    directory.Write("DSKFILES", listing);
    {
        PosixFileSystem real(directory.Path().string());
        Channels real_channels(real);
        once = Clock::now();
        ReadAllItems(real_channels, "DSKFILES");
        std::printf("300-line listing, real file (with its lookup): %.1f us (goal < 1000 us)\n",
                    MicrosecondsSince(once));
    }
    return 0;
}
