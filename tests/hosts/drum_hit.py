#!/usr/bin/env python3
"""The drum hit the real-host checks play: a quiet lead-in, then a snare-like hit.

  drum_hit.py OUT.wav [--lead SECONDS] [--silence SECONDS] [--rate HZ] [--block N]

Writes it as 32-bit float mono at 44.1 kHz (or --rate), followed by SECONDS of silence
(default 2.5) for the echo to sound in: a host that renders only as long as
its input must still hear the whole pattern. --lead sets the quiet lead-in
(default 0.5 s): the detector judges no block before its sixth, so a host with
large blocks (Audacity's 8192) needs over 0.93 s of it before the hit.
--block N pads the silence to a whole number of N-frame blocks, for a host
that runs its last block whole whatever the file holds (lv2file).
"""
import argparse
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
import wavfile  # noqa: E402

RATE = 44100


def drum_hit(lead_seconds=0.5, rate=RATE):
    """A lead-in at 3 LSB (half a second by default), then a 250 ms snare-like hit (body and noise).

    LMMS runs an effect chain only once sound reaches it, and digital silence in
    a clip does not count: without the lead-in the plug-in's first block would
    already hold the hit, with no quiet block before it for the detector."""
    generator = random.Random(13)
    lead = [3 if i % 2 else -3 for i in range(int(lead_seconds * rate))]
    hit = []
    for i in range(rate // 4):
        t = i / rate
        body = 0.6 * math.sin(2 * math.pi * 180 * t) * math.exp(-t * 25)
        noise = 0.4 * generator.uniform(-1, 1) * math.exp(-t * 35)
        hit.append(int(round(max(-1.0, min(1.0, 0.8 * (body + noise))) * 32767)))
    return lead + hit


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--lead", type=float, default=0.5)
    parser.add_argument("--silence", type=float, default=2.5)
    parser.add_argument("--rate", type=int, default=RATE)
    parser.add_argument("--block", type=int, default=1)
    args = parser.parse_args()
    samples = [s / 32768.0 for s in drum_hit(args.lead, args.rate)] + [0.0] * int(args.silence * args.rate)
    samples += [0.0] * (-len(samples) % args.block)
    wavfile.write_float(args.output, args.rate, samples)
    return 0


if __name__ == "__main__":
    sys.exit(main())
