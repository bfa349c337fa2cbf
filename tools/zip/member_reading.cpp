// tools/zip/member_reading.cpp: one member's bytes read out of the archive, checked before
// (kind, method, size, placement), while (damage) and after (length, CRC-32).
#include "tools/zip/archive.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "tools/zip/compression_methods.h"
#include "tools/zip/legacy_methods.h"
#include "tools/zip/tool_error.h"

namespace {

constexpr std::size_t ReadChunkSize = 64 * 1024;

const char* KindText(MemberKind kind)
{
    switch (kind) {
    case MemberKind::RegularFile: return "a regular file";
    case MemberKind::Directory: return "a directory";
    case MemberKind::SymbolicLink: return "a symbolic link";
    case MemberKind::Fifo: return "a FIFO";
    case MemberKind::Device: return "a device file";
    case MemberKind::Socket: return "a socket";
    }
    return "a special file";
}

// The sink wrapped with the running length and CRC-32, compared at the end.
class CheckedSink {
public:
    CheckedSink(const Member& member, const MemberSink& sink) : member_(member), sink_(sink) {}

    void Take(const std::uint8_t* bytes, std::size_t count)
    {
        if (count > member_.size - length_) {
            throw ToolError(member_.alias + " is damaged: it holds more than its recorded " +
                            std::to_string(member_.size) + " bytes");
        }
        length_ += count;
        crc_ = crc32_z(crc_, bytes, count);
        sink_(bytes, count);
    }

    // The decoders of the DOS-era methods stop at the recorded length, so a length that differs
    // is told first; a stream that ends early is told by its CRC-32, as it always was.
    void Finish(bool crc_first) const
    {
        if (crc_first && crc_ != member_.crc32) {
            throw ToolError(member_.alias + " fails its CRC-32 check");
        }
        if (length_ != member_.size) {
            throw ToolError(member_.alias + " is damaged: it ends after " +
                            std::to_string(length_) + " of its " + std::to_string(member_.size) +
                            " bytes");
        }
        if (crc_ != member_.crc32) throw ToolError(member_.alias + " fails its CRC-32 check");
    }

private:
    const Member& member_;
    const MemberSink& sink_;
    std::uint64_t length_ = 0;
    uLong crc_ = crc32_z(0, nullptr, 0);
};

std::string NotDecoded(const Member& member)
{
    return member.alias + " is compressed with " + MethodName(member.method) +
           ", which this tool cannot decode";
}

std::string Encrypted(const Member& member)
{
    return member.alias + " is encrypted, which this tool does not support";
}

std::string DoesNotDecode(const Member& member)
{
    return member.alias + " is damaged: its " + MethodName(member.method) + " data does not decode";
}

// The deflate stream's state, ended however the reading ends.
class Inflater {
public:
    Inflater()
    {
        // Negative window bits: raw deflate data, as a ZIP member holds it.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
};

class Bzip2Decoder {
public:
    Bzip2Decoder()
    {
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
    }
    ~Bzip2Decoder() { BZ2_bzDecompressEnd(&stream_); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;
    bz_stream& Stream() { return stream_; }

private:
    bz_stream stream_{};
};

// Thrown by a compressed-bytes sink once its stream has ended, to stop the reading.
struct StreamEnded {};

} // namespace

void Archive::Read(const Member& member, std::uint64_t max_size, const MemberSink& sink) const
{
    CheckReadable(member, max_size);
    CheckedSink checked(member, sink);
    const MemberSink forward = [&checked](const std::uint8_t* bytes, std::size_t count) {
        checked.Take(bytes, count);
    };
    if (IsLegacyMethod(member.method)) {
        ReadLegacy(member, forward);
    } else if (member.method == DeflatedMethod) {
        ReadDeflated(member, forward);
    } else if (member.method == Bzip2Method) {
        ReadBzip2(member, forward);
    } else {
        ReadCompressed(member, forward); // stored
    }
    checked.Finish(!IsLegacyMethod(member.method));
}

void Archive::CheckReadable(const Member& member, std::uint64_t max_size) const
{
    if (member.kind != MemberKind::RegularFile) {
        throw ToolError(member.alias + " is " + KindText(member.kind) + ", not a regular file");
    }
    if (member.encrypted) throw ToolError(Encrypted(member));
    if (!MethodSupported(member.method)) throw ToolError(NotDecoded(member));
    if (member.size > max_size) {
        throw ToolError(member.alias + " is larger than the size cap of " +
                        std::to_string(max_size) + " bytes");
    }
    CheckPlacementOf(member);
}

void Archive::CheckPlacementOf(const Member& member) const
{
    switch (CheckPlacement(file_.Get(), file_size_, member_places_, member.header_offset,
                           member.compressed_size)) {
    case PlacementProblem::None: return;
    case PlacementProblem::BeyondEnd:
        throw ToolError(member.alias + " is damaged: it lies beyond the end of the archive");
    case PlacementProblem::NoLocalHeader:
        throw ToolError(member.alias + " is damaged: its local header is missing");
    case PlacementProblem::Overlaps:
        throw ToolError(member.alias + " overlaps another member of the archive (a ZIP bomb?)");
    }
}

void Archive::ReadCompressed(const Member& member, const MemberSink& sink) const
{
    // The placement check has made sure that the compressed bytes lie within the file.
    const auto data_at = DataOffset(file_.Get(), member.header_offset);
    if (!data_at) throw ToolError(member.alias + " is damaged: its local header is missing");
    const std::size_t chunk_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(member.compressed_size, ReadChunkSize));
    const auto chunk =
        std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(chunk_size, 1));
    std::uint64_t done = 0;
    while (done < member.compressed_size) {
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(member.compressed_size - done, chunk_size));
        if (!ReadExactly(file_.Get(), *data_at + done, chunk.get(), count)) {
            throw ToolError(member.alias + " is damaged: its compressed data is cut short");
        }
        done += count;
        try {
            sink(chunk.get(), count);
        } catch (const StreamEnded&) {
            return;
        }
    }
}

void Archive::ReadDeflated(const Member& member, const MemberSink& sink) const
{
    Inflater inflater;
    z_stream& stream = inflater.Stream();
    const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(ReadChunkSize);
    ReadCompressed(member, [&](const std::uint8_t* bytes, std::size_t count) {
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = static_cast<uInt>(count);
        do {
            stream.next_out = out.get();
            stream.avail_out = ReadChunkSize;
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_MEM_ERROR) throw std::bad_alloc();
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                throw ToolError(DoesNotDecode(member));
            }
            sink(out.get(), ReadChunkSize - stream.avail_out);
            if (result == Z_STREAM_END) throw StreamEnded{};
        } while (stream.avail_in > 0 || stream.avail_out == 0);
    });
    // Data that ends before its stream does is judged by its CRC-32 and length.
}

void Archive::ReadBzip2(const Member& member, const MemberSink& sink) const
{
    Bzip2Decoder decoder;
    bz_stream& stream = decoder.Stream();
    const auto out = std::make_unique_for_overwrite<char[]>(ReadChunkSize);
    ReadCompressed(member, [&](const std::uint8_t* bytes, std::size_t count) {
        stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes));
        stream.avail_in = static_cast<unsigned int>(count);
        do {
            stream.next_out = out.get();
            stream.avail_out = ReadChunkSize;
            const int result = BZ2_bzDecompress(&stream);
            if (result == BZ_MEM_ERROR) throw std::bad_alloc();
            if (result != BZ_OK && result != BZ_STREAM_END) throw ToolError(DoesNotDecode(member));
            sink(reinterpret_cast<const std::uint8_t*>(out.get()),
                 ReadChunkSize - stream.avail_out);
            if (result == BZ_STREAM_END) throw StreamEnded{};
        } while (stream.avail_in > 0 || stream.avail_out == 0);
    });
}

void Archive::ReadLegacy(const Member& member, const MemberSink& sink) const
{
    std::vector<std::uint8_t> compressed;
    compressed.reserve(static_cast<std::size_t>(member.compressed_size));
    ReadCompressed(member, [&compressed](const std::uint8_t* bytes, std::size_t count) {
        compressed.insert(compressed.end(), bytes, bytes + count);
    });
    const std::uint16_t flags = member.flags;
    try {
        switch (member.method) {
        case ShrunkMethod: Unshrink(compressed, member.size, sink); break;
        case ImplodedMethod: Explode(compressed, member.size, flags, sink); break;
        default: Unreduce(compressed, member.size, member.method - 1, sink); break;
        }
    } catch (const LegacyMethodError&) {
        throw ToolError(DoesNotDecode(member));
    }
}
