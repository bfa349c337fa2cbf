// demo/make_archive.cpp: writes one demo archive from files on disk, with fixed member dates,
// so that every build gives the same bytes.
//
//   make_archive OUTPUT.ZIP MEMBER FILE [MEMBER FILE]...
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Every member is dated 20 November 1993, 20:00: DOS date and time fields.
constexpr zip_uint16_t MemberDate = ((1993 - 1980) << 9) | (11 << 5) | 20;
constexpr zip_uint16_t MemberTime = (20 << 11) | (0 << 5) | 0;
constexpr zip_uint32_t RegularFileMode = 0100644;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "make_archive: %s\n", message.c_str());
    return 1;
}

bool ReadFile(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc % 2 != 0) return Fail("usage: make_archive OUTPUT.ZIP MEMBER FILE...");
    const std::string output = argv[1];
    std::error_code ignored;
    std::filesystem::remove(output, ignored);

    int error = 0;
    zip_t* archive = zip_open(output.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (archive == nullptr) return Fail("cannot create " + output);
    // The sources keep pointers into these buffers until zip_close writes the archive.
    std::vector<std::vector<char>> contents;
    contents.reserve(static_cast<std::size_t>(argc) / 2);
    for (int i = 2; i < argc; i += 2) {
        const std::string member = argv[i], path = argv[i + 1];
        contents.emplace_back();
        if (!ReadFile(path, contents.back())) {
            zip_discard(archive);
            return Fail("cannot read " + path);
        }
        zip_source_t* source =
            zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
        const zip_int64_t index =
            source == nullptr ? -1
                              : zip_file_add(archive, member.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            if (source != nullptr) zip_source_free(source);
            zip_discard(archive);
            return Fail("cannot add " + member + " to " + output);
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_dostime(archive, entry, MemberTime, MemberDate, 0) != 0 ||
            zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX,
                                             RegularFileMode << 16) != 0) {
            zip_discard(archive);
            return Fail("cannot set the date, mode or method of " + member);
        }
    }
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        return Fail("cannot write " + output + ": " + reason);
    }
    return 0;
}
