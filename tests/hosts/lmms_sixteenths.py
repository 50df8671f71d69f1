#!/usr/bin/env python3
"""Checks that the taps of an oversampled LMMS render land on the song's sixteenths.

  lmms_sixteenths.py DRY.wav WET.wav --steps 1,5,9,13 [--bpm 120] [--block N]

DRY.wav is LMMS's render of the hit alone, WET.wav its render of the plug-in's
echo (wet 1) with those steps on at the song's tempo, each at full volume, both
rendered at the same oversampling and written at the same rate. Both went
through LMMS's own conversion back to that rate, which shifts them alike, so
the hit's first loud sample in DRY.wav and each tap's in WET.wav are compared:
step j must sound j sixteenths after the hit, counted in the file's samples,
to within a sample and a half between the taps, and the first tap no earlier
than that and at most one host block later (the onset block starts where the
plug-in's block does, at or before the hit). Plays at the wrong rate show as
sixteenths of another length. Prints one line; exit code 0 when they land, 1
when not, 2 when a file cannot be read.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import wavfile  # noqa: E402

LEVEL = 0.05   # well above the lead-in's 3 LSB, well below the hit
QUIET = 2000   # frames at or below LEVEL before a new sound counts


def rising_edges(samples, channels):
    """Frames at which channel 1 rises above LEVEL after QUIET frames at or below it."""
    edges = []
    quiet = QUIET
    for frame in range(len(samples) // channels):
        if abs(samples[frame * channels]) > LEVEL:
            if quiet >= QUIET:
                edges.append(frame)
            quiet = 0
        else:
            quiet += 1
    return edges


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dry")
    parser.add_argument("wet")
    parser.add_argument("--steps", required=True)
    parser.add_argument("--bpm", type=float, default=120.0)
    parser.add_argument("--block", type=int, default=256, help="the host's frames per block")
    args = parser.parse_args()
    steps = [int(step) for step in args.steps.split(",")]
    try:
        dry = wavfile.read(args.dry)
        wet = wavfile.read(args.wet)
    except wavfile.WavError as error:
        print(f"lmms_sixteenths: {error}", file=sys.stderr)
        return 2
    if dry.rate != wet.rate:
        print(f"lmms_sixteenths: the renders are at {dry.rate} and {wet.rate} Hz", file=sys.stderr)
        return 1
    hits = rising_edges(dry.samples, dry.channels)
    taps = rising_edges(wet.samples, wet.channels)
    if len(hits) != 1:
        print(f"lmms_sixteenths: the dry render holds {len(hits)} hits, not one: {hits}", file=sys.stderr)
        return 1
    if len(taps) != len(steps):
        print(f"lmms_sixteenths: {len(taps)} taps sound, not {len(steps)}: at frames {taps} (the hit at {hits[0]})",
              file=sys.stderr)
        return 1
    sixteenth = 15.0 / args.bpm * wet.rate
    hit = hits[0]
    first_late = taps[0] - hit - steps[0] * sixteenth
    problems = []
    if not -1.5 <= first_late <= args.block + 1.5:
        problems.append(f"step {steps[0]} sounds {taps[0] - hit} frames after the hit, not "
                        f"{steps[0] * sixteenth:g} (to {args.block} later)")
    for step, tap in zip(steps[1:], taps[1:]):
        expected = (step - steps[0]) * sixteenth
        if abs(tap - taps[0] - expected) > 1.5:
            problems.append(f"step {step} sounds {tap - taps[0]} frames after step {steps[0]}, not {expected:g}")
    if problems:
        print(f"lmms_sixteenths: off the song's sixteenths ({sixteenth:g} frames at {args.bpm:g} BPM): "
              + "; ".join(problems), file=sys.stderr)
        return 1
    offsets = ", ".join(f"{tap - hit}" for tap in taps)
    print(f"steps {args.steps} sound {offsets} frames after the hit: on the song's sixteenths "
          f"({sixteenth:g} frames at {args.bpm:g} BPM and {wet.rate} Hz)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
