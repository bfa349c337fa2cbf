// console/screen_model.h: the 80x25 text screen as 4,000 bytes, character then attribute per cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;
constexpr std::size_t ScreenBytes = ScreenRows * ScreenColumns * 2;

struct ScreenModel {
    std::array<std::uint8_t, ScreenBytes> bytes{};

    // row 1..25, column 1..80
    static constexpr std::size_t CellIndex(int row, int column)
    {
        return (row - 1) * ScreenColumns + (column - 1);
    }
    std::uint8_t& Character(int row, int column) { return bytes[2 * CellIndex(row, column)]; }
    std::uint8_t& Attribute(int row, int column) { return bytes[2 * CellIndex(row, column) + 1]; }
    std::uint8_t Character(int row, int column) const { return bytes[2 * CellIndex(row, column)]; }
    std::uint8_t Attribute(int row, int column) const
    {
        return bytes[2 * CellIndex(row, column) + 1];
    }
};
