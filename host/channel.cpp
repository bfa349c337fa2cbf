// host/channel.cpp: the buffer of one open text channel, filled from its file byte by byte and
// written out to it whole.
#include "host/channel.h"

#include <algorithm>

#include "system/posix_errors.h"

// The next byte of an input channel; none when the end of the data is met, which exhausts the
// channel for good. A refused read leaves the channel as it was.
std::optional<char> TakeByte(Channel& channel)
{
    if (channel.exhausted) return std::nullopt;
    if (channel.position == channel.count) {
        const ByteCount read = channel.file->Read(channel.buffer);
        if (read.error != 0) Raise(CodeForErrno(ErrnoContext::Read, read.error));
        channel.count = read.count;
        channel.position = 0;
        if (read.count == 0) {
            channel.exhausted = true;
            return std::nullopt;
        }
    }
    const char byte = channel.buffer[channel.position++];
    if (byte == EndOfData) {
        channel.exhausted = true;
        return std::nullopt;
    }
    return byte;
}

// Gives back the byte TakeByte delivered last; it is still in the buffer.
void PutBack(Channel& channel)
{
    --channel.position;
}

// Hands the buffered bytes of an output channel to the host, cutting the file first when that
// is still pending. Returns the code of a refusal; 61 when the host wrote fewer bytes than given.
std::optional<ErrorCode> WriteOut(Channel& channel)
{
    if (channel.pending_truncation) {
        if (const int error = channel.file->TruncateHere())
            return CodeForErrno(ErrnoContext::Write, error);
        channel.pending_truncation = false;
    }
    if (channel.count == 0) return std::nullopt;
    const ByteCount written = channel.file->Write({channel.buffer.data(), channel.count});
    if (written.count == channel.count && written.error == 0) {
        channel.count = 0;
        return std::nullopt;
    }
    // What the host took is in the file; the rest stays buffered for a later write-out.
    std::copy(channel.buffer.begin() + static_cast<std::ptrdiff_t>(written.count),
              channel.buffer.begin() + static_cast<std::ptrdiff_t>(channel.count),
              channel.buffer.begin());
    channel.count -= written.count;
    return written.error == 0 ? ErrorCode::DiskFull
                              : CodeForErrno(ErrnoContext::Write, written.error);
}
