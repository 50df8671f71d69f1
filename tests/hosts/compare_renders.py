#!/usr/bin/env python3
"""Compares a real host's render with ours, sample for sample.

  compare_renders.py HOST.wav OURS.wav --host NAME [--min-sounding N] [--channel C] [--skip N]

Both files must have the same channel count, rate and length, every sample
must be bit-identical, and the echo must actually sound (at least N non-zero
samples, default 1000): two silent files would prove nothing. With --channel C
a mono host file is compared with channel C (from 1) of ours. With --skip N our
render began N frames before the host's file (a host whose blocks start before
its song does, heard through a render fed N frames of silence first): its first
N frames are left out, and it is cut to the host's length. Prints one line;
exit code 0 when equal, 1 when not, 2 when a file cannot be read.
"""
import argparse
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
import wavfile  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host_render")
    parser.add_argument("our_render")
    parser.add_argument("--host", required=True, help="the host's name, for the messages")
    parser.add_argument("--min-sounding", type=int, default=1000)
    parser.add_argument("--channel", type=int, help="compare a mono host file with this channel of ours")
    parser.add_argument("--skip", type=int, default=0, help="frames at the start of ours that the host's file lacks")
    args = parser.parse_args()
    try:
        host = wavfile.read(args.host_render)
        ours = wavfile.read(args.our_render)
    except wavfile.WavError as error:
        print(f"compare: {error}", file=sys.stderr)
        return 2
    if args.channel is not None:
        if not 1 <= args.channel <= ours.channels:
            print(f"compare: {args.our_render} has no channel {args.channel}", file=sys.stderr)
            return 2
        ours = wavfile.Wav(1, ours.rate, ours.channel(args.channel - 1))
    if args.skip > 0:
        start = args.skip * ours.channels
        ours = wavfile.Wav(ours.channels, ours.rate, ours.samples[start:start + host.frames * ours.channels])

    return compare(host, ours, args.host, args.min_sounding)


def compare(host, ours, host_name, min_sounding, our_name="pulsetrail"):
    """Prints one line on whether two renders (wavfile.Wav) are equal; answers the exit code."""
    problems = []
    if host.channels != ours.channels:
        problems.append(f"{host.channels} channels from {host_name}, {ours.channels} from {our_name}")
    if host.rate != ours.rate:
        problems.append(f"{host.rate} Hz from {host_name}, {ours.rate} Hz from {our_name}")
    if host.frames != ours.frames:
        problems.append(f"{host.frames} frames from {host_name}, {ours.frames} from {our_name}")
    if problems:
        print(f"compare: the renders do not match: {'; '.join(problems)}", file=sys.stderr)
        return 1

    sounding = sum(1 for s in ours.samples if s != 0.0)
    if sounding < min_sounding:
        print(f"compare: our render has only {sounding} non-zero samples; the echo did not sound,"
              " so the comparison would prove nothing", file=sys.stderr)
        return 1

    differing = [i for i, (a, b) in enumerate(zip(host.samples, ours.samples)) if a != b]
    if differing:
        first = differing[0]
        largest = max(abs(host.samples[i] - ours.samples[i]) for i in differing)
        print(f"compare: {len(differing)} of {len(ours.samples)} samples differ; the first at frame"
              f" {first // ours.channels} channel {first % ours.channels + 1}:"
              f" {host_name} {host.samples[first]!r}, {our_name} {ours.samples[first]!r};"
              f" largest difference {largest:.3g}", file=sys.stderr)
        return 1
    print(f"{host_name} and {our_name} agree on all {ours.frames} frames x {ours.channels} channels"
          f" ({sounding} samples sounding)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
