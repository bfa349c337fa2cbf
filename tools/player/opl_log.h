// tools/player/opl_log.h: every OPL register write and every update of a song, as text: "init",
// "REG <- VAL" in lower-case hexadecimal, and "rN.NN", the updates a second that follow.
#pragma once

#include <adplug/opl.h>

#include <cstdio>

// Passes everything on to the chip behind it and writes it down on the way.
class OplLog final : public Copl {
public:
    OplLog(Copl& chip, std::FILE* out) : chip_(chip), out_(out) {}

    void write(int reg, int val) override;
    void init() override;
    void setchip(int n) override;
    int getchip() override { return chip_.getchip(); }
    void update(short* buf, int samples) override { chip_.update(buf, samples); }

    // After each update of the song that did not end it.
    void Refresh(double updates_per_second);

private:
    Copl& chip_;
    std::FILE* out_;
};
