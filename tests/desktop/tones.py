#!/usr/bin/env python3
"""Test signals and their analysis for the desktop device's test, in 32-bit PCM WAV files.

  tones.py make FILE SECONDS AMPLITUDE HZ [HZ...]   a sum of sines, every one at AMPLITUDE
  tones.py level FILE HZ [HZ...]                    each tone's level in dBFS (amplitude), over
                                                    the steady part of a recording
  tones.py smooth FILE HZ                           a single sine's largest step from the sine
                                                    it should be, in dB below its amplitude
  tones.py clicks FILE SECONDS                      a click every half second on the left
                                                    channel, silence on the right
  tones.py lag FILE                                 how many samples the left channel's clicks
                                                    come after the right channel's (each pair)
"""
import math
import struct
import sys
import wave

RATE = 48000
FULL = 2 ** 31 - 1


def write(path, left, right=None):
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(4)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<ii", a, b) for a, b in zip(left, left if right is None else right)))


def read(path, channel=0):
    """One channel as floats (32-bit or 16-bit PCM)."""
    with wave.open(path, "rb") as f:
        width, count, frames = f.getsampwidth(), f.getnchannels(), f.readframes(f.getnframes())
    kind, scale = {4: ("i", FULL), 2: ("h", 32767)}[width]
    values = struct.unpack("<%d%s" % (len(frames) // width, kind), frames)
    return [v / scale for v in values[channel::count]]


def clicks(x):
    """Where the clicks are: the first sample of each run above half the loudest."""
    top = max(abs(v) for v in x)
    found, last = [], -RATE
    for i, v in enumerate(x):
        if abs(v) > 0.5 * top and i - last > RATE // 10:
            found.append(i)
            last = i
    return found


def make(path, seconds, amplitude, freqs):
    n = int(seconds * RATE)
    write(path, [int(FULL * amplitude * sum(math.sin(2 * math.pi * f * i / RATE) for f in freqs)) for i in range(n)])


def steady(x):
    """The part of a recording where the signal is at its full level, 0.2 s in from each end."""
    block = RATE // 20
    peaks = [max(abs(v) for v in x[i:i + block]) for i in range(0, len(x) - block, block)]
    top = max(peaks)
    if top <= 0.0:
        sys.exit("the recording is silent")
    loud = [i for i, p in enumerate(peaks) if p > 0.5 * top]
    start, end = (loud[0] + 4) * block, (loud[-1] - 3) * block
    if end - start < RATE // 2:
        sys.exit("the recording holds less than half a second of signal")
    return x[start:end]


def amplitude(x, f):
    """A tone's amplitude, by a Hann-windowed single-bin transform."""
    n = len(x)
    re = im = norm = 0.0
    for i, v in enumerate(x):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))
        a = 2 * math.pi * f * i / RATE
        re += w * v * math.cos(a)
        im += w * v * math.sin(a)
        norm += w
    return 2 * math.hypot(re, im) / norm


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "make":
        make(path, float(sys.argv[3]), float(sys.argv[4]), [float(f) for f in sys.argv[5:]])
    elif command == "level":
        x = steady(read(path))[:RATE]
        print(" ".join("%.3f" % (20 * math.log10(max(amplitude(x, float(f)), 1e-12))) for f in sys.argv[3:]))
    elif command == "smooth":
        x, w = steady(read(path)), 2 * math.pi * float(sys.argv[3]) / RATE
        peak = max(abs(v) for v in x)
        # A sine obeys x[n] = 2 cos(w) x[n-1] - x[n-2]; a gap, a repeat or a jump does not.
        c = 2 * math.cos(w)
        worst = max(abs(x[i] - c * x[i - 1] + x[i - 2]) for i in range(2, len(x)))
        print("%.1f %.2f" % (20 * math.log10(max(worst, 1e-12) / peak), len(x) / RATE))
    elif command == "clicks":
        n = int(float(sys.argv[3]) * RATE)
        write(path, [FULL // 2 if i % (RATE // 2) == RATE // 4 else 0 for i in range(n)], [0] * n)
    elif command == "lag":
        left, right = clicks(read(path, 0)), clicks(read(path, 1))
        pairs = [(a, min(right, key=lambda b: abs(a - b))) for a in left] if right else []
        print(" ".join(str(a - b) for a, b in pairs if abs(a - b) < RATE // 4) or "none")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
