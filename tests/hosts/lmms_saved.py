#!/usr/bin/env python3
"""Checks the plug-in's parameters in a project LMMS saved against a settings file.

  lmms_saved.py SAVED.mmp EXPECTED.settings

EXPECTED.settings holds INDEX=VALUE lines (as lmms_project.py writes them); the
saved project must hold every one of those parameters with that value, as a
32-bit float. Prints one line; exit code 0 when all match, 1 when not.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree


def as_float(text):
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    saved_path, expected_path = sys.argv[1:]
    try:
        controls = ElementTree.parse(saved_path).getroot().find(".//vsteffectcontrols")
    except (OSError, ElementTree.ParseError) as error:
        print(f"lmms_saved: cannot read {saved_path}: {error}", file=sys.stderr)
        return 1
    if controls is None:
        print(f"lmms_saved: {saved_path} has no plug-in on an effect chain", file=sys.stderr)
        return 1
    with open(expected_path) as f:
        expected = dict(line.strip().split("=", 1) for line in f if line.strip())
    wrong = []
    for index, value in sorted(expected.items(), key=lambda item: int(item[0])):
        saved = controls.get(f"param{index}")
        if saved is None:
            wrong.append(f"parameter {index} missing")
            continue
        saved_value = saved.split(":", 2)[-1]
        if as_float(saved_value) != as_float(value):
            wrong.append(f"parameter {index} saved as {saved_value}, set to {value}")
    if wrong:
        print(f"lmms_saved: {len(wrong)} parameters changed: {'; '.join(wrong)}", file=sys.stderr)
        return 1
    print(f"LMMS saved all {len(expected)} parameters as they were set")
    return 0


if __name__ == "__main__":
    sys.exit(main())
