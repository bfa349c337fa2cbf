// tools/compose/patch_bank.h: the composer's OPL2 instruments, each one 16-byte CMF record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The eleven register bytes of one two-operator voice, in the order of a CMF instrument record:
// modulator and carrier characteristic (20h), scaling and level (40h), attack and decay (60h),
// sustain and release (80h), wave select (E0h), then feedback and connection (C0h). The record's
// five remaining bytes are zero.
using OplRegisters = std::array<std::uint8_t, 11>;

struct OplPatch {
    std::string name;
    OplRegisters registers{};
    bool operator==(const OplPatch&) const = default;
};

enum class PatchFamily { Keys, Sustained, Bass, Drum };

struct BankPatch {
    std::string_view name;
    PatchFamily family;
    std::string_view sound; // one line for --patches
    OplRegisters registers;
};

// The bank, in a fixed order; names are lower case.
std::span<const BankPatch> PatchBank();
std::optional<OplPatch> FindBankPatch(std::string_view name);
const BankPatch* FindBankEntry(std::string_view name);

// The registers of a patch made softer by level_db (0 or below): the output level of each operator
// that is heard drops in steps of 0.75 dB. That is the carrier, both operators of an additive
// patch, and both halves of a patch for the one-operator drums (the player may take either).
OplRegisters Attenuated(const OplRegisters& registers, int level_db, bool one_operator_drum);

// The 16 bytes that stand for one patch in a CMF instrument block.
std::array<std::uint8_t, 16> InstrumentRecord(const OplRegisters& registers);
