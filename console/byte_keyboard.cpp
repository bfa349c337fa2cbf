// console/byte_keyboard.cpp: redirected standard input as keys.
#include "console/byte_keyboard.h"

#include <chrono>

std::optional<std::string> ByteKeyboard::PollKey()
{
    if (!ready_) ready_ = input_.ReadByte(std::chrono::milliseconds(0));
    if (!ready_) return std::nullopt;
    std::string key(1, static_cast<char>(*ready_));
    ready_.reset();
    return key;
}

void ByteKeyboard::WaitUntilReady()
{
    while (!ready_)
        ready_ = input_.ReadByte(WaitForever);
}
