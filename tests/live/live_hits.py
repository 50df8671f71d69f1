#!/usr/bin/env python3
"""The sound the live stage plays into `pulsetrail live`: hits on a quiet floor.

  live_hits.py OUT.wav --rate HZ [--seconds S]

Writes 32-bit float mono at HZ: S seconds (default 3) with a snare-like hit
(body and noise, 250 ms) at 0.5 s, 1.5 s and 2.25 s, on a floor of 1e-4 so
that every block before a hit is a quiet one for the detector.
"""
import argparse
import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hosts"))
import wavfile  # noqa: E402

HITS = (0.5, 1.5, 2.25)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--rate", type=int, required=True)
    parser.add_argument("--seconds", type=float, default=3.0)
    args = parser.parse_args()
    rate = args.rate
    generator = random.Random(27)
    samples = [1e-4 if i % 2 else -1e-4 for i in range(int(args.seconds * rate))]
    for start in HITS:
        first = int(start * rate)
        for i in range(min(rate // 4, len(samples) - first)):
            t = i / rate
            body = 0.6 * math.sin(2 * math.pi * 180 * t) * math.exp(-t * 25)
            noise = 0.4 * generator.uniform(-1, 1) * math.exp(-t * 35)
            samples[first + i] = max(-1.0, min(1.0, 0.8 * (body + noise)))
    wavfile.write_float(args.output, rate, samples)


if __name__ == "__main__":
    main()
