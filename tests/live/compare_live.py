#!/usr/bin/env python3
"""Compares what a JACK client recorded from `pulsetrail live` with the offline
render of what the live host heard, sample for sample (as compare_renders.py compares a host's render with ours).

  compare_live.py RECORDED.wav RENDERED.wav --recorded-from F --heard-from H
                  [--min-sounding N]

RECORDED.wav starts at JACK frame time F, RENDERED.wav (rendered from the
heard file) at H; the recording must lie inside the render and equal that
stretch of it on every sample, with at least N (default 1000) non-zero
samples, since two silent files would prove nothing. Frame times wrap at 2**32.
Prints one line; exit code 0 when equal, 1 when not, 2 when a file cannot be read.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hosts"))
import compare_renders  # noqa: E402
import wavfile  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("recorded")
    parser.add_argument("rendered")
    parser.add_argument("--recorded-from", type=int, required=True)
    parser.add_argument("--heard-from", type=int, required=True)
    parser.add_argument("--min-sounding", type=int, default=1000)
    args = parser.parse_args()
    try:
        recorded = wavfile.read(args.recorded)
        rendered = wavfile.read(args.rendered)
    except wavfile.WavError as error:
        print(f"compare: {error}", file=sys.stderr)
        return 2
    offset = (args.recorded_from - args.heard_from) % 2**32
    if offset + recorded.frames > rendered.frames:
        print(f"compare: the recording (frames {offset}..{offset + recorded.frames} of what the live host"
              f" heard) runs past the render's {rendered.frames} frames", file=sys.stderr)
        return 1
    channels = rendered.channels
    window = wavfile.Wav(channels, rendered.rate,
                         rendered.samples[channels * offset:channels * (offset + recorded.frames)])
    return compare_renders.compare(recorded, window, "pulsetrail live", args.min_sounding, "pulsetrail render")


if __name__ == "__main__":
    sys.exit(main())
