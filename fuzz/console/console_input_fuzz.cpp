// fuzz/console/console_input_fuzz.cpp: any bytes as terminal keys and as command output. The first
// byte picks where the input is cut into reads; every key must be one character, or character 0
// and a scan code, and the console's position must stay on the screen.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/key_decoder.h"
#include "tests/fakes/recording_display.h"
#include "tests/fakes/scripted_keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t chunk = data[0] % 16 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder decoder;
    KeyDecoder::Clock::time_point now{};
    for (char byte : bytes) {
        // Bytes with their low bit set arrive after a pause long enough to decide an Esc.
        now += std::chrono::milliseconds((static_cast<std::uint8_t>(byte) & 1) ? 30 : 1);
        decoder.Feed(static_cast<std::uint8_t>(byte), now);
        while (auto key = decoder.Next(now)) {
            if (key->empty() || key->size() > 2 || (key->size() == 2 && (*key)[0] != '\0'))
                std::abort();
        }
    }
    while (auto key = decoder.Next(now + std::chrono::seconds(1))) {
        if (key->empty() || key->size() > 2) std::abort();
    }
    if (decoder.HasPendingBytes()) std::abort();

    RecordingDisplay display;
    ScriptedKeyboard keys;
    Console console(display, keys);
    console.BeginCommand();
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        console.WriteCommandOutput(bytes.substr(at, chunk));
    console.EndCommand();
    if (console.Row() < 1 || console.Row() > 24 || console.Column() < 1 || console.Column() > 81)
        std::abort(); // a command's end never leaves the position on row 25
    console.WriteText(bytes.substr(0, 200), true);
    if (console.Row() < 2 || console.Row() > 24 || console.Column() != 1) std::abort();
    return 0;
}
