// tools/player/macs_opera_song.cpp: SoundFX Macs Opera songs through libadplug, read from the
// bytes already checked, never from the file again.
#include "tools/player/macs_opera_song.h"

#include <adplug/cmfmcsop.h>
#include <adplug/fprovide.h>
#include <binstr.h>

#include "common/tool_error.h"

namespace {

// Hands the library the song's bytes as the only file there is.
class SongBytesProvider final : public CFileProvider {
public:
    explicit SongBytesProvider(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    binistream* open(std::string) const override
    {
        // binisstream only reads, whatever its constructor's type says.
        auto stream = std::make_unique<binisstream>(const_cast<std::uint8_t*>(bytes_.data()),
                                                    static_cast<unsigned long>(bytes_.size()));
        stream->setFlag(binio::BigEndian, false);
        stream->setFlag(binio::FloatIEEE);
        return stream.release(); // the library gives it back through close()
    }

    void close(binistream* stream) const override { delete stream; }

private:
    const std::vector<std::uint8_t>& bytes_;
};

} // namespace

MacsOperaSong::MacsOperaSong(const SongFile& song, Copl& opl)
    : player_(std::make_unique<CcmfmacsoperaPlayer>(&opl))
{
    const SongBytesProvider provider(song.bytes);
    if (!player_->load("song.cmf", provider)) throw ToolError("the Macs Opera song cannot be read");
}

MacsOperaSong::~MacsOperaSong() = default;

bool MacsOperaSong::Update()
{
    return player_->update();
}

double MacsOperaSong::RefreshHz() const
{
    return player_->getrefresh();
}
