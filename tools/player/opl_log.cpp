// tools/player/opl_log.cpp: OPL register writes and song updates as text.
#include "tools/player/opl_log.h"

void OplLog::write(int reg, int val)
{
    // A write to the second register set (OPL3, or the second of two OPL2s) shows as 1xx.
    std::fprintf(out_, "%x <- %x\n", (chip_.getchip() << 8) | reg, val);
    chip_.write(reg, val);
}

void OplLog::init()
{
    std::fputs("init\n", out_);
    chip_.init();
}

void OplLog::setchip(int n)
{
    chip_.setchip(n);
}

void OplLog::Refresh(double updates_per_second)
{
    std::fprintf(out_, "r%.2f\n", updates_per_second);
}
