#!/usr/bin/env python3
"""Spectrum of a sine through the turbo stage, from a WAV file the plug-in rendered.

Usage: spectrum.py WAV HZ OUT.dat [--plain-curve DRIVE]

Takes the last 65536 samples of the first channel, Blackman-windowed, and writes
"frequency dB" lines (0 dB = the strongest bin) to OUT.dat; prints the aliasing: the
energy below 20 kHz that is not within 64 bins of a harmonic of HZ, relative to the
harmonics below 20 kHz. With --plain-curve, the samples (the plug-in's output with turbo
off) are first put through the turbo curve at the host's rate, as the stage did before it
was band-limited: the pre-gain 2 d + 1 (d = DRIVE / 11), then the curve.
Standard library only.
"""
import cmath
import math
import struct
import sys
import wave

N = 65536


def read_first_channel(path):
    with wave.open(path, "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        data = w.readframes(frames)
    step = channels * width
    samples = []
    for i in range(frames):
        b = data[i * step:i * step + width]
        if width == 3:
            v = int.from_bytes(b, "little", signed=True) / 8388608.0
        elif width == 2:
            v = int.from_bytes(b, "little", signed=True) / 32768.0
        elif width == 4:
            v = struct.unpack("<i", b)[0] / 2147483648.0
        else:
            raise SystemExit("unsupported sample width")
        samples.append(v)
    return samples, rate


def plain_curve(u):
    if u > 0.7:
        return 0.7 + 0.3 * math.tanh(3.0 * (u - 0.7))
    if u < -0.7:
        return -0.7 + 0.3 * math.tanh(3.0 * (u + 0.7))
    return u * (u * u + 27.0) / (9.0 * u * u + 27.0)


def fft(a):
    n = len(a)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j ^= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    length = 2
    while length <= n:
        w_step = cmath.exp(-2j * math.pi / length)
        half = length // 2
        twiddles = [w_step ** k for k in range(half)]
        for start in range(0, n, length):
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * twiddles[k]
                a[start + k] = u + v
                a[start + k + half] = u - v
        length <<= 1
    return a


def main():
    args = sys.argv[1:]
    if len(args) not in (3, 5):
        raise SystemExit(__doc__)
    path, hz, out = args[0], float(args[1]), args[2]
    samples, rate = read_first_channel(path)
    samples = samples[-N:]
    if len(args) == 5 and args[3] == "--plain-curve":
        gain = 2.0 * min(max(10.0 * float(args[4]), 0.0), 110.0) / 110.0 + 1.0
        samples = [plain_curve(gain * x) for x in samples]
    a = []
    for i, x in enumerate(samples):
        t = 2.0 * math.pi * i / (N - 1)
        a.append(complex((0.42 - 0.5 * math.cos(t) + 0.08 * math.cos(2.0 * t)) * x, 0.0))
    spectrum = fft(a)
    power = [abs(spectrum[k]) ** 2 for k in range(N // 2 + 1)]
    peak = max(power)
    bin_hz = rate / N
    harmonic = other = 0.0
    for k in range(1, N // 2 + 1):
        f = k * bin_hz
        if f >= 20000.0:
            break
        nearest = round(f / hz)
        if nearest >= 1 and abs(f - nearest * hz) <= 64 * bin_hz:
            harmonic += power[k]
        else:
            other += power[k]
    with open(out, "w") as o:
        for k in range(N // 2 + 1):
            o.write("%.3f %.2f\n" % (k * bin_hz, 10.0 * math.log10(max(power[k] / peak, 1e-30))))
    print("%.1f" % (10.0 * math.log10(max(other, 1e-30) / max(harmonic, 1e-30))))


if __name__ == "__main__":
    main()
