#!/usr/bin/env python3
"""Checks that the taps of a host's render land on the song's sixteenths.

  sixteenths.py WET.wav --steps 1,5,9,13 (--dry DRY.wav | --hit-at FRAME)
                [--bpm 120] [--block N] [--channel C] [--dry-channel C]

WET.wav is a host's render of the plug-in's echo alone, with those steps on at
the song's tempo, each at full volume, after one hit. Step j must sound j
sixteenths after the hit, counted in the file's samples at its own rate; a
plug-in that kept time at another rate plays sixteenths of another length.

--hit-at FRAME: the hit starts at that frame of the song (a host's own
generator), so each tap's first loud sample must be exactly there plus its
sixteenths, cut to whole samples.

--dry DRY.wav: the host's render of the hit alone, where both went through the
host's conversion back from an oversampled rate, which shifts them alike: the
hit's first loud sample in DRY.wav and each tap's in WET.wav are compared, to
within a sample and a half between the taps, and the first tap no earlier
than its sixteenths after the hit and at most one host block (--block) later
(the onset block starts where the plug-in's block does, at or before the hit).

--channel and --dry-channel pick the channels (from 1, default 1) of WET.wav
and DRY.wav, which may be one recording of both (JACK's recorder's).

Prints one line; exit code 0 when they land, 1 when not, 2 when a file cannot
be read.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import wavfile  # noqa: E402

LEVEL = 0.05   # well above a quiet lead-in, well below the hit
QUIET = 2000   # frames at or below LEVEL before a new sound counts


def rising_edges(sound, channel=0):
    """Frames at which a channel rises above LEVEL after QUIET frames at or below it."""
    edges = []
    quiet = QUIET
    for frame, sample in enumerate(sound.channel(channel)):
        if abs(sample) > LEVEL:
            if quiet >= QUIET:
                edges.append(frame)
            quiet = 0
        else:
            quiet += 1
    return edges


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("wet")
    parser.add_argument("--steps", required=True)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--dry", help="the host's render of the hit alone")
    where.add_argument("--hit-at", type=int, help="the frame at which the hit starts")
    parser.add_argument("--bpm", type=float, default=120.0)
    parser.add_argument("--block", type=int, default=256, help="the host's frames per block, with --dry")
    parser.add_argument("--channel", type=int, default=1, help="the channel of WET.wav, from 1")
    parser.add_argument("--dry-channel", type=int, default=1, help="the channel of DRY.wav, from 1")
    args = parser.parse_args()
    steps = [int(step) for step in args.steps.split(",")]
    try:
        wet = wavfile.read(args.wet)
        dry = wavfile.read(args.dry) if args.dry else None
    except wavfile.WavError as error:
        print(f"sixteenths: {error}", file=sys.stderr)
        return 2
    for sound, channel, name in ((wet, args.channel, args.wet), (dry, args.dry_channel, args.dry)):
        if sound is not None and not 1 <= channel <= sound.channels:
            print(f"sixteenths: {name} has no channel {channel}", file=sys.stderr)
            return 2
    sixteenth = 15.0 / args.bpm * wet.rate
    if dry is not None:
        if dry.rate != wet.rate:
            print(f"sixteenths: the renders are at {dry.rate} and {wet.rate} Hz", file=sys.stderr)
            return 1
        hits = rising_edges(dry, args.dry_channel - 1)
        if len(hits) != 1:
            print(f"sixteenths: the dry render holds {len(hits)} hits, not one: {hits}", file=sys.stderr)
            return 1
        hit = hits[0]
    else:
        hit = args.hit_at
    taps = rising_edges(wet, args.channel - 1)
    if len(taps) != len(steps):
        print(f"sixteenths: {len(taps)} taps sound, not {len(steps)}: at frames {taps} (the hit at {hit})",
              file=sys.stderr)
        return 1
    problems = []
    if dry is None:
        for step, tap in zip(steps, taps):
            if tap != hit + math.floor(step * sixteenth):
                problems.append(f"step {step} sounds {tap - hit} frames after the hit, not "
                                f"{math.floor(step * sixteenth)}")
    else:
        late = taps[0] - hit - steps[0] * sixteenth
        if not -1.5 <= late <= args.block + 1.5:
            problems.append(f"step {steps[0]} sounds {taps[0] - hit} frames after the hit, not "
                            f"{steps[0] * sixteenth:g} (to {args.block} later)")
        for step, tap in zip(steps[1:], taps[1:]):
            expected = (step - steps[0]) * sixteenth
            if abs(tap - taps[0] - expected) > 1.5:
                problems.append(f"step {step} sounds {tap - taps[0]} frames after step {steps[0]}, not {expected:g}")
    if problems:
        print(f"sixteenths: off the song's sixteenths ({sixteenth:g} frames at {args.bpm:g} BPM and {wet.rate} Hz): "
              + "; ".join(problems), file=sys.stderr)
        return 1
    offsets = ", ".join(f"{tap - hit}" for tap in taps)
    print(f"steps {args.steps} sound {offsets} frames after the hit: on the song's sixteenths "
          f"({sixteenth:g} frames at {args.bpm:g} BPM and {wet.rate} Hz)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
