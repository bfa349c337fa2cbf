#!/usr/bin/env python3
# fuzz/player/make_corpus.py: writes the seed songs of corpus/, small files made here (both kinds
# of .CMF song, sound and slightly broken), so that the fuzzer starts from every kind of event.
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


ORGAN = bytes([0x01, 0x01, 0x10, 0x00, 0xF2, 0xF2, 0x54, 0x54, 0, 0, 0, 0, 0, 0, 0, 0])
PLUCK = bytes([0x21, 0x21, 0x18, 0x00, 0xF5, 0xF3, 0x46, 0x45, 0, 0, 0x0C, 0, 0, 0, 0, 0])
DRUM = bytes([0x00, 0x01, 0x0B, 0x00, 0xA8, 0xD6, 0x4C, 0x4F, 0, 0, 0, 0, 0, 0, 0, 0])


def creative(events, instruments=(ORGAN, PLUCK, DRUM), title=b"", tps=96, end=True):
    header = bytearray(0x28)
    header[0:4] = b"CTMF"
    header[4:6] = bytes([1, 1])
    texts = b""
    title_at = 0
    if title:
        title_at = 0x28
        texts = title + b"\0"
    instruments_at = 0x28 + len(texts)
    music_at = instruments_at + 16 * len(instruments)
    struct.pack_into("<HHHHHHH", header, 6, instruments_at, music_at, 48, tps, title_at, 0, 0)
    header[0x14:0x24] = bytes([1] * 16)
    struct.pack_into("<HH", header, 0x24, len(instruments), 120)
    music = b"".join(vlq(delta) + bytes(event) for delta, event in events)
    if end:
        music += b"\x00\xFF\x2F\x00"
    return bytes(header) + texts + b"".join(instruments) + music


def macs_opera(patterns, orders, instruments=2, speed=2, rhythm=1):
    data = bytearray(b"A.H.\0")
    order_words = list(orders) + [99] * (99 - len(orders))
    data += struct.pack("<99H", *order_words)
    data += struct.pack("<HHHH", len(patterns), speed, rhythm, instruments)
    for index in range(instruments):
        settings = bytes((index * 7 + n) % 16 for n in range(55))
        data += settings + (b"inst%d" % index).ljust(14, b"\0")
    for pattern in patterns:
        for event in pattern:
            data += bytes(event)
        data += b"\xFF"
    return bytes(data)


SEEDS = {
    "melody.cmf": creative([(0, [0xC0, 0]), (0, [0x90, 60, 100]), (48, [0x80, 60, 64]),
                            (0, [0x90, 64, 100]), (48, [0x90, 64, 0])]),
    "rhythm.cmf": creative([(0, [0xB0, 0x67, 1]), (0, [0xCB, 2]), (0, [0xCF, 2]),
                            (0, [0x9B, 36, 127]), (0, [0x9F, 42, 90]), (24, [0x8B, 36, 64]),
                            (0, [0x8F, 42, 64]), (24, [0xBB, 0x68, 40]), (0, [0x9C, 38, 127]),
                            (24, [0x9C, 38, 0]), (0, [0xB0, 0x67, 0])]),
    "bends.cmf": creative([(0, [0xC1, 1]), (0, [0x91, 48, 90]), (12, [0xE1, 0, 80]),
                           (12, [0xB1, 0x69, 100]), (12, [0xB0, 0x63, 3]), (12, [0x91, 48, 90]),
                           (12, [0x91, 48, 0]), (12, [0x91, 48, 0])]),
    "running.cmf": creative([(0, [0xC2, 1]), (0, [0x92, 50, 80]), (0, [52, 80]), (0, [55, 80]),
                             (30, [50, 0]), (0, [52, 0]), (0, [55, 0]), (0, [0xA2, 1, 2]),
                             (0, [0xD2, 5])], title=b"Running status"),
    "system.cmf": creative([(0, [0xF0, 3, 1, 2, 0xF7]), (0, [0xFF, 0x01, 4] + list(b"text")),
                            (0, [0xC0, 0]), (0, [0x90, 70, 60]), (200, [0x80, 70, 0]),
                            (0, [0xF8])]),
    "undefined.cmf": creative([(0, [0xC0, 0]), (0, [0x90, 60, 100]), (48, [0xF4]),
                               (48, [0x80, 60, 64])]),
    "long_rest.cmf": creative([(0, [0x90, 60, 100]), (59 * 96, [0x80, 60, 64]),
                               (59 * 96, [0x90, 62, 100])]),
    "cut.cmf": creative([(0, [0xC0, 0]), (0, [0x90, 60, 100]), (10, [0x90])], end=False),
    "macs.cmf": macs_opera([[(0, 0, 60, 1, 100, 32), (0, 1, 4, 0, 0, 0), (8, 0, 64, 0, 90, 40)],
                            [(0, 2, 36, 1, 127, 0), (4, 6, 48, 0, 60, 0), (63, 0, 1, 0, 0, 0)]],
                           [0, 1, 0]),
    "macs_fast.cmf": macs_opera([[(0, 7, 72, 0, 80, 20), (2, 8, 4, 0, 0, 0)]], [0, 0], speed=1,
                                rhythm=0, instruments=1),
}

if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)
