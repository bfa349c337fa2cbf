// tests/tools/zip_legacy/legacy_archives_test.cpp: every shrunk, reduced and imploded member of
// the DOS-era sample archives decodes to the bytes its recorded CRC-32 describes.
#include "tests/support/legacy_members.h"
#include "tests/support/shared_corpus.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path LegacyArchiveDir()
{
    return SharedCorpus() / "zip" / "legacy";
}

// Runs the decoder for the member's method and returns the CRC-32 of what it made, checking
// that exactly the declared size arrived.
std::uint32_t DecodeCrc(const RawZipMember& member)
{
    std::uint32_t crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    const ByteSink sink = [&](const std::uint8_t* bytes, std::size_t count) {
        crc = crc32(crc, bytes, static_cast<uInt>(count));
        produced += count;
    };
    DecodeLegacyMember(member, sink);
    EXPECT_EQ(produced, member.size) << member.name;
    return crc;
}

class LegacyArchive : public testing::TestWithParam<const char*> {};

TEST_P(LegacyArchive, EveryCompressedMemberMatchesItsCrc)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip/legacy");
    const std::filesystem::path path = LegacyArchiveDir() / GetParam();
    int decoded = 0;
    for (const RawZipMember& member : ReadRawZipMembers(path)) {
        if (member.method == 0) continue;
        SCOPED_TRACE(member.name + " (" + LegacyMethodName(member.method) + ")");
        try {
            EXPECT_EQ(DecodeCrc(member), member.crc);
        } catch (const LegacyMethodError& error) {
            ADD_FAILURE() << error.what();
        }
        ++decoded;
    }
    EXPECT_GT(decoded, 0);
}

// Leftover bits in a member's last byte can make a few more bytes, never a thousand.
TEST_P(LegacyArchive, RefusesMembersCutShortOrOverstated)
{
    SKIP_WITHOUT_SHARED_CORPUS("zip/legacy");
    const std::filesystem::path path = LegacyArchiveDir() / GetParam();
    const ByteSink ignore = [](const std::uint8_t*, std::size_t) {};
    for (RawZipMember member : ReadRawZipMembers(path)) {
        if (member.method == 0) continue;
        SCOPED_TRACE(member.name + " (" + LegacyMethodName(member.method) + ")");
        RawZipMember overstated = member;
        overstated.size += 1000;
        EXPECT_THROW(DecodeLegacyMember(overstated, ignore), LegacyMethodError);
        // A fresh vector of exactly the kept bytes, so that a read past them is caught.
        const auto kept = static_cast<std::ptrdiff_t>(member.compressed.size() / 2);
        member.compressed = {member.compressed.begin(), member.compressed.begin() + kept};
        EXPECT_THROW(DecodeLegacyMember(member, ignore), LegacyMethodError);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedSamples, LegacyArchive,
                         testing::Values("SHRINK.ZIP", "RED1.ZIP", "RED2.ZIP", "RED3.ZIP",
                                         "RED4.ZIP", "IMPLODE.ZIP", "PKZ110MX.ZIP", "IMPL8K.ZIP"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                             std::string name = param_info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
