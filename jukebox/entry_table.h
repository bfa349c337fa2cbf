// jukebox/entry_table.h: the table of names and marks that every list screen shows.
#pragma once

#include <array>

#include "common/text.h"

class NameMarkTable {
public:
    static constexpr Integer FirstRow = 0;
    static constexpr Integer LastRow = 300;

    // Rows outside 0..300 read as empty; the flow never writes them.
    const Text& Name(Integer row) const { return InTable(row) ? names_[Slot(row)] : Empty(); }
    const Text& Mark(Integer row) const { return InTable(row) ? marks_[Slot(row)] : Empty(); }
    void SetName(Integer row, Text name)
    {
        if (InTable(row)) names_[Slot(row)] = std::move(name);
    }
    void SetMark(Integer row, Text mark)
    {
        if (InTable(row)) marks_[Slot(row)] = std::move(mark);
    }
    static constexpr bool InTable(Integer row) { return row >= FirstRow && row <= LastRow; }

private:
    static constexpr std::size_t Slot(Integer row) { return static_cast<std::size_t>(row); }
    static const Text& Empty()
    {
        static const Text empty;
        return empty;
    }
    std::array<Text, LastRow + 1> names_;
    std::array<Text, LastRow + 1> marks_;
};
