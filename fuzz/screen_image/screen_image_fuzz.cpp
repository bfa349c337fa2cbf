// fuzz/screen_image/screen_image_fuzz.cpp: any file handed to the screen image loader changes
// only the cells its data land on, with exactly the bytes the file holds, and is closed again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/error_code.h"
#include "console/console.h"
#include "console/screen_image.h"
#include "tests/fakes/fake_file_system.h"

namespace {

struct NoDisplay : Display {
    void Show(const ScreenModel&, CursorState) override {}
};

struct NoKeys : Keyboard {
    std::optional<std::string> PollKey() override { return std::nullopt; }
    void WaitUntilReady() override { throw InputExhausted{}; }
};

void Check(bool holds)
{
    if (!holds) std::abort();
}

std::uint8_t Before(std::size_t at)
{
    return static_cast<std::uint8_t>(at * 7 + 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NoDisplay display;
    NoKeys keys;
    Console console(display, keys);
    for (std::size_t at = 0; at < ScreenBytes; ++at)
        console.Screen().bytes[at] = Before(at);
    console.SetColour(30, 5);
    console.MoveCursor(12, 34);

    FakeFileSystem files;
    files.Add("IMAGE.PIC", std::string(reinterpret_cast<const char*>(data), size));
    ScreenImageLoader loader(console, files, {});
    try {
        loader.LoadScreenImage("IMAGE.PIC");
    } catch (const Failure& failure) {
        Check(failure.code == ErrorCode::BadFileMode);
    }
    Check(files.OpenFiles() == 0);
    Check(console.Row() == 12 && console.Column() == 34 && console.TextAttribute() == 0xDE);

    // Where each data byte of the file lands, by the header; every other cell byte is untouched.
    std::size_t first = 0, length = 0;
    if (size >= 7) {
        first = (data[1] | data[2] << 8) * std::size_t{16} + (data[3] | data[4] << 8);
        length = data[5] | data[6] << 8;
    }
    const std::size_t available = size >= 7 ? std::min(length, size - 7) : 0;
    const std::size_t cells = 0xB8000;
    for (std::size_t at = 0; at < ScreenBytes; ++at) {
        const std::size_t address = cells + at;
        const bool loaded = address >= first && address - first < available;
        Check(console.Screen().bytes[at] == (loaded ? data[7 + address - first] : Before(at)));
    }
    return 0;
}
