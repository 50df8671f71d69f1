#!/usr/bin/env python3
"""Writes the seed inputs of the host fuzzer into fuzz/corpus/pulsetrail_host/.

Each seed is a readable sequence of host calls in the byte format that
HostSession.cpp decodes (one operation byte, then its arguments); the fuzzer
starts from them and the reliability tests replay them. Run it again after a
change of the format:  python3 fuzz/pulsetrail_host/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "corpus", "pulsetrail_host")

# The order of kAwkwardFloats in HostSession.cpp.
AWKWARD = ["nan", "-nan", "snan", "inf", "-inf", "max", "-max", "min", "-min", "denorm", "-denorm",
           "subnormal", "0", "-0", "1", "-1", "0.5", "0.99", "below1", "above1", "2", "1e10", "-1e10",
           "1e30", "2^31", "-2^31", "2^32", "16", "47", "48", "49", "50", "51", "54", "56", "57", "58",
           "minus1", "250", "250.1", "49.9", "300", "120", "1e-20"]

LENGTHS = [0, 1, 2, 3, 63, 64, 65, 127, 128, 256, 511, 512, 1024, 2048, 4096, 8192, 16383, 16384, 16384, 4096]


def word(v):
    return struct.pack("<H", v & 0xFFFF)


def float_arg(value):
    """An anyFloat argument: a named awkward value or an exact bit pattern."""
    if isinstance(value, str):
        return bytes([AWKWARD.index(value)])
    return bytes([0xE0]) + struct.pack("<f", value)


def set_parameter(index, value):
    return bytes([0, 0, index + 3]) + float_arg(value)


def get_parameter(index):
    return bytes([2, 0, index + 3])


def dispatch(opcode, index=0, value=0, option=0.0, null=False):
    value_arg = {0: b"\x00", 1: b"\x01", -1: b"\x02"}.get(value)
    if value_arg is None:
        value_arg = b"\x06" + struct.pack("<i", value)
    return (bytes([3, (opcode + 5) % 86, 0, index + 3]) + value_arg + float_arg(option)
            + bytes([0 if null else 200]) + (b"\x10" if opcode == 4 and not null else b""))


def program(index):
    return bytes([5, 0, index + 1])


def rename(name):
    data = name.encode("latin-1")
    if len(data) < 40:
        return bytes([6, 0, len(data)]) + data
    return bytes([6, 200]) + word(len(data)) + data


def sample_rate(rate_index):
    return bytes([7, 0, rate_index])


def restart(rate, block):
    return bytes([7, 3]) + struct.pack("<I", rate - 8000) + word(block - 1)


def suspend_resume(on):
    return bytes([7, 2, on])


def process(length, kind, level=64, layout=0, leftover=128, sprinkles=()):
    """kind: 0 silence, 1 kick, 2 noise, 3 constant, 4 NaN, 5 infinities, 6 +-FLT_MAX,
    7 subnormal, 8 1e30 noise, 9/10 noise with awkward samples at chosen places."""
    data = bytes([8, LENGTHS.index(length), layout, leftover, 200, kind, level]) + b"\x01\x02\x03\x04"
    if kind >= 9:
        data += bytes([len(sprinkles)])
        for at, value in sprinkles:
            data += (bytes([at % max(length, 1)]) if length <= 256 else word(at)) + float_arg(value)
    return data


def editor(what, *args):
    return bytes([10, what]) + bytes(args)


def press(x, y, moves=()):
    data = bytes([10, 4]) + word(x + 10) + word(y + 10) + bytes([len(moves)])
    for dx, dy in moves:
        data += bytes([dx + 40, dy + 40, 200])
    return data


def writes_then_idle(writes):
    """Parameter writes while the editor is open, then its idle."""
    data = bytes([10, 8, len(writes) - 1])
    for index, value in writes:
        data += bytes([index + 3]) + float_arg(value)
    return data


def lifecycle(what, argument=None):
    return bytes([11, what]) + (bytes([argument]) if argument is not None else b"")


EDIT_OPEN, EDIT_IDLE, EDIT_CLOSE, HOST_PAINT, HOST_DESTROYS_WINDOW, EDIT_RECT = 0, 1, 2, 3, 5, 6
COMPANION = 7

all_steps_on = b"".join(set_parameter(i, "1") for i in range(16))
kick_bar = b"".join(process(512, 1 if b == 6 else 0) for b in range(12))

SEEDS = {
    "drum-all-steps": all_steps_on + set_parameter(52, 0.6) + kick_bar + kick_bar
    + process(16384, 0) + process(16384, 0) + process(16384, 0),
    "awkward-parameters": b"".join(set_parameter(i, v) for i in range(-3, 61)
                                   for v in ("nan", "inf", "-inf", "max", "denorm", "-1", "2^31", "300"))
    + b"".join(get_parameter(i) for i in range(-3, 61)),
    "value-knob-selection": b"".join(set_parameter(49, s) + set_parameter(48, v)
                                     for s in ("16", "47", "48", "49", "50", "51", "54", "56", "57", "58",
                                               "-1", "2^31", "nan")
                                     for v in ("0.5", "nan", "max")),
    "programs-and-names": b"".join(program(p) for p in range(-1, 9))
    + rename("") + rename("A" * 23) + rename("B" * 24) + rename("C" * 300) + dispatch(5)
    + set_parameter(16, 0.25) + program(3) + get_parameter(16) + program(0),
    "rates-and-blocks": all_steps_on + b"".join(restart(r, b) + process(b, 1) + process(b, 0)
                                                for r, b in ((22050, 1), (48000, 63), (96000, 4096),
                                                             (192000, 16384), (44100, 512)))
    + b"".join(sample_rate(i) for i in range(10)) + suspend_resume(0) + suspend_resume(1),
    "hostile-audio": all_steps_on + set_parameter(52, 1.0) + process(512, 1)
    + b"".join(process(n, k, layout=l) for n in (0, 1, 512, 16384) for k in (4, 5, 6, 7, 8) for l in (0, 1))
    + process(512, 9, sprinkles=((3, "nan"), (100, "inf"), (200, "-max"), (300, "denorm")))
    + process(512, 1, layout=2) + process(256, 10, layout=2, sprinkles=((5, "nan"),)),
    "dispatcher-sweep": b"".join(dispatch(op, index=7, value=3, option=0.5) for op in range(-5, 81) if op != 1)
    + b"".join(dispatch(op, null=True) for op in range(-5, 81) if op not in (1, 14)),
    "editor-session": all_steps_on + editor(EDIT_RECT) + editor(EDIT_OPEN) + editor(HOST_PAINT)
    + press(80 + 14, 220, ((0, -5), (0, -20), (3, -40)))  # a volume cell dragged up
    + press(300, 120, ((0, -10), (0, 10)))                   # the value knob
    + press(100, 100, ((0, 30),))                            # the tempo slider
    + press(30, 100) + press(30, 135)                         # ADJUST up and down
    + press(560, 120) + press(10, 10)                         # the about panel, then away
    + writes_then_idle(((52, "0.5"), (54, "250"), (5, "1"), (49, "47"), (48, 0.75))) + editor(EDIT_IDLE)
    + process(512, 1) + editor(EDIT_IDLE) + editor(EDIT_CLOSE),
    "editor-host-orders": editor(EDIT_OPEN) + editor(HOST_DESTROYS_WINDOW) + editor(EDIT_CLOSE)
    + editor(EDIT_OPEN) + editor(EDIT_IDLE) + lifecycle(1)
    + editor(EDIT_OPEN) + editor(COMPANION, 0) + editor(EDIT_CLOSE) + editor(COMPANION, 1) + editor(EDIT_OPEN)
    + editor(COMPANION, 0) + editor(COMPANION, 2) + editor(EDIT_IDLE) + editor(EDIT_CLOSE),
    "lifecycle": all_steps_on + process(512, 1) + lifecycle(0) + process(512, 1)
    + b"".join(lifecycle(2, n - 1) for n in (1, 2, 3, 5, 8, 13, 21, 34, 55, 90))
    + b"".join(lifecycle(3, i) for i in range(0, 19)) + dispatch(1) + process(512, 1),
}


# The shortest inputs that showed each fault the fuzzer found (the reliability
# tests reproduce each of them on its own as well).
FINDINGS = {
    # The host closes the editor and then its window: the window class stays
    # registered after the last editor has gone.
    "editor-class-left-registered": editor(EDIT_OPEN),
    # The editor is opened again in the same host window; once the effect has
    # gone, painting that window reaches the destroyed editor.
    "editor-reopen-same-window": editor(EDIT_OPEN) + editor(EDIT_CLOSE) + editor(EDIT_OPEN) + lifecycle(1),
    "editor-open-twice": editor(EDIT_OPEN) + editor(EDIT_OPEN) + lifecycle(1),
    # A selection of 2^31 or more read back as 2^31, which the editor's controls
    # then converted to an integer: undefined behaviour at the next refresh.
    "huge-selection-editor-refresh": editor(EDIT_OPEN) + set_parameter(49, "2^31") + editor(EDIT_IDLE)
    + set_parameter(49, "inf") + editor(HOST_PAINT) + set_parameter(49, "-2^31") + editor(EDIT_IDLE),
    # Input at the largest floats: the taps' sums overflow, and the echo lines
    # keep infinities and NaN for good.
    "huge-input-poisons-echo": all_steps_on + b"".join(process(512, 0) for _ in range(6))
    + b"".join(process(512, 6) for _ in range(11)) + b"".join(process(16384, 0) for _ in range(12)),
}


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for prefix, inputs in (("seed-", SEEDS), ("finding-", FINDINGS)):
        for name, data in inputs.items():
            with open(os.path.join(CORPUS, prefix + name), "wb") as f:
                f.write(data)
    print("wrote %d seeds and %d findings to %s" % (len(SEEDS), len(FINDINGS), os.path.normpath(CORPUS)))


if __name__ == "__main__":
    main()
