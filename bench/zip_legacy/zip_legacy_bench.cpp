// bench/zip_legacy/zip_legacy_bench.cpp: how fast each DOS-era method extracts, in MB/s of
// output, over the members of the shared PKZIP archives.
#include "tests/support/legacy_members.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr auto MeasureAtLeast = std::chrono::milliseconds(500);
constexpr double ImplodeGoalMegabytesPerSecond = 50.0;

// Decodes every member again and again until enough time has passed; output bytes per second.
double MegabytesPerSecond(const std::vector<RawZipMember>& members)
{
    std::uint64_t produced = 0;
    std::uint8_t mixed = 0; // keeps the output alive for the optimiser
    const ByteSink sink = [&](const std::uint8_t* bytes, std::size_t count) {
        produced += count;
        mixed = static_cast<std::uint8_t>(mixed ^ bytes[count - 1]);
    };
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::duration::zero();
    while (elapsed < MeasureAtLeast) {
        for (const RawZipMember& member : members)
            DecodeLegacyMember(member, sink);
        elapsed = std::chrono::steady_clock::now() - start;
    }
    if (mixed == 0x5A) std::printf(" ");
    return static_cast<double>(produced) / 1e6 / std::chrono::duration<double>(elapsed).count();
}

} // namespace

int main()
{
    const std::filesystem::path folder =
        std::filesystem::path(JUKEBOX_SHARED_CORPUS) / "zip" / "legacy";
    if (!std::filesystem::is_directory(folder)) {
        std::printf("zip_legacy_bench: skipped, no shared test data at %s\n", folder.c_str());
        return 0;
    }
    std::map<int, std::vector<RawZipMember>> by_method;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ZIP") continue;
        for (RawZipMember& member : ReadRawZipMembers(entry.path())) {
            if (LegacyMethodName(member.method) != nullptr && member.size > 0)
                by_method[member.method].push_back(std::move(member));
        }
    }
    for (const auto& [method, members] : by_method) {
        std::uint64_t bytes = 0;
        for (const RawZipMember& member : members)
            bytes += member.size;
        const double speed = MegabytesPerSecond(members);
        std::printf("%-9s %2zu members, %8llu bytes: %7.1f MB/s", LegacyMethodName(method),
                    members.size(), static_cast<unsigned long long>(bytes), speed);
        if (method == 6) std::printf("  (goal: at least %.0f MB/s)", ImplodeGoalMegabytesPerSecond);
        std::printf("\n");
    }
    return 0;
}
