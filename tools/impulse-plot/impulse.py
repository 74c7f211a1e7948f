#!/usr/bin/env python3
"""The impulse picture's helper (scripts/impulse-plot.sh).

impulse.py write FILE RATE SECONDS   a 32-bit float WAV, one sample at -6 dBFS, then silence
impulse.py read FILE                 "time_ms amplitude" lines of the first channel
impulse.py peak FILE                 the time in ms of the first channel's largest magnitude
"""
import struct
import sys
import wave


def write(path, rate, seconds):
    frames = int(rate * seconds)
    data = bytearray(struct.pack("<ff", 0.5, 0.5)) + bytes(8 * (frames - 1))
    # The wave module writes PCM headers only: a float file is put together by hand.
    fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
    body = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body)


def samples(path):
    with open(path, "rb") as f:
        raw = f.read()
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        chunk = raw[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
        elif tag == b"data":
            data = chunk
        pos += 8 + size + (size & 1)
    code, channels, rate, _, _, bits = fmt
    if code not in (1, 3, 0xFFFE) or bits != 32:
        sys.exit("expected 32-bit samples")
    frames = len(data) // (4 * channels)
    first = [struct.unpack_from("<f", data, 4 * channels * i)[0] for i in range(frames)]
    return rate, first


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "write":
        write(path, int(sys.argv[3]), float(sys.argv[4]))
    elif command == "read":
        rate, x = samples(path)
        print("\n".join(f"{1000.0 * i / rate:.4f} {v:.7g}" for i, v in enumerate(x)))
    elif command == "peak":
        rate, x = samples(path)
        at = max(range(len(x)), key=lambda i: abs(x[i]))
        print(f"{1000.0 * at / rate:.1f}")


if __name__ == "__main__":
    main()
