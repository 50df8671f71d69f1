#!/usr/bin/env python3
"""Writes the seed inputs of the host fuzzers into fuzz/corpus/<target>/ and
their dictionaries into fuzz/dictionaries/<target>.dict.

Each seed is a readable sequence of host calls in the byte format that
HostSession.cpp decodes (one operation byte, then its arguments); the
operation bytes differ per session kind (its table of steps). The fuzzers
start from them and the reliability tests replay them. Run it again after a
change of the format:  python3 fuzz/pulsetrail_host/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPORA = os.path.join(HERE, "..", "corpus")

# The step tables of HostSession.cpp, per target.
STEPS = {
    "pulsetrail_host": ["write", "write", "read", "dispatch", "dispatch", "program", "rename", "announce",
                        "process", "process", "editor", "lifecycle"],
    "host_calls": ["write", "write", "read", "dispatch", "dispatch", "dispatch", "program", "rename",
                   "announce", "read"],
    "processing": ["process", "process", "process", "process", "write", "write", "write", "program",
                   "announce"],
    "editor": ["press", "press", "press", "press", "editorIdle", "editorWrites", "editorPaint", "program",
               "write", "editorRect"],
}
target = "pulsetrail_host"


def op(step):
    """The operation byte of a step in the current target's table."""
    return STEPS[target].index(step)

# The order of kAwkwardFloats in HostSession.cpp.
AWKWARD = ["nan", "-nan", "snan", "inf", "-inf", "max", "-max", "min", "-min", "denorm", "-denorm",
           "subnormal", "0", "-0", "1", "-1", "0.5", "0.99", "below1", "above1", "2", "1e10", "-1e10",
           "1e30", "2^31", "-2^31", "2^32", "16", "47", "48", "49", "50", "51", "54", "56", "57", "58",
           "minus1", "250", "250.1", "49.9", "300", "120", "1e-20"]

LENGTHS = [0, 1, 2, 3, 63, 64, 65, 127, 128, 256, 511, 512, 1024, 2048, 4096, 8192, 16383, 16384, 16384, 4096]
SHORT_LENGTHS = [0, 1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 63, 64, 100, 127, 128, 255, 256, 512, 1024]


def word(v):
    return struct.pack("<H", v & 0xFFFF)


def float_arg(value):
    """An anyFloat argument: a named awkward value or an exact bit pattern."""
    if isinstance(value, str):
        return bytes([AWKWARD.index(value)])
    return bytes([0xE0]) + struct.pack("<f", value)


def set_parameter(index, value):
    return bytes([op("write"), 0, index + 3]) + float_arg(value)


def get_parameter(index):
    return bytes([op("read"), 0, index + 3])


def dispatch(opcode, index=0, value=0, option=0.0, null=False):
    value_arg = {0: b"\x00", 1: b"\x01", -1: b"\x02"}.get(value)
    if value_arg is None:
        value_arg = b"\x06" + struct.pack("<i", value)
    return (bytes([op("dispatch"), (opcode + 5) % 86, 0, index + 3]) + value_arg + float_arg(option)
            + bytes([0 if null else 200]) + (b"\x10" if opcode == 4 and not null else b""))


def program(index):
    return bytes([op("program"), 0, index + 1])


def rename(name):
    data = name.encode("latin-1")
    if len(data) < 40:
        return bytes([op("rename"), 0, len(data)]) + data
    return bytes([op("rename"), 200]) + word(len(data)) + data


def sample_rate(rate_index):
    return bytes([op("announce"), 0, rate_index])


def restart(rate, block):
    return bytes([op("announce"), 3]) + struct.pack("<I", rate - 8000) + word(block - 1)


def suspend_resume(on):
    return bytes([op("announce"), 2, on])


def process(length, kind, level=64, layout=0, leftover=128, sprinkles=()):
    """kind: 0 silence, 1 kick, 2 noise, 3 constant, 4 NaN, 5 infinities, 6 +-FLT_MAX,
    7 subnormal, 8 1e30 noise, 9/10 noise with awkward samples at chosen places."""
    lengths = SHORT_LENGTHS if target == "processing" else LENGTHS
    data = bytes([op("process"), lengths.index(length), layout, leftover, 200, kind, level]) + b"\x01\x02\x03\x04"
    if kind >= 9:
        data += bytes([len(sprinkles)])
        for at, value in sprinkles:
            data += (bytes([at % max(length, 1)]) if length <= 256 else word(at)) + float_arg(value)
    return data


EDITOR_STEPS = {1: "editorIdle", 3: "editorPaint", 6: "editorRect"}


def editor(what, *args):
    if target == "editor":
        return bytes([op(EDITOR_STEPS[what])]) + bytes(args)
    return bytes([op("editor"), what]) + bytes(args)


def press(x, y, moves=()):
    head = bytes([op("press")]) if target == "editor" else bytes([op("editor"), 4])
    data = head + word(x + 10) + word(y + 10) + bytes([len(moves)])
    for dx, dy in moves:
        data += bytes([dx + 40, dy + 40, 200])
    return data


def writes_then_idle(writes):
    """Parameter writes while the editor is open, then its idle."""
    head = bytes([op("editorWrites")]) if target == "editor" else bytes([op("editor"), 8])
    data = head + bytes([len(writes) - 1])
    for index, value in writes:
        data += bytes([index + 3]) + float_arg(value)
    return data


def lifecycle(what, argument=None):
    return bytes([op("lifecycle"), what]) + (bytes([argument]) if argument is not None else b"")


EDIT_OPEN, EDIT_IDLE, EDIT_CLOSE, HOST_PAINT, HOST_DESTROYS_WINDOW, EDIT_RECT = 0, 1, 2, 3, 5, 6
COMPANION = 7

def mixed_inputs():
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


    return SEEDS, FINDINGS


def host_call_inputs():
    all_steps_on = b"".join(set_parameter(i, "1") for i in range(16))
    return {
        "awkward-parameters": b"".join(set_parameter(i, v) for i in range(-3, 61)
                                       for v in ("nan", "inf", "-inf", "max", "denorm", "-1", "2^31", "300"))
        + b"".join(get_parameter(i) for i in range(-3, 61)),
        "value-knob-selection": b"".join(set_parameter(49, s) + set_parameter(48, v)
                                         for s in ("16", "47", "48", "49", "50", "51", "54", "56", "57", "58",
                                                   "-1", "2^31", "nan")
                                         for v in ("0.5", "nan", "max")),
        "programs-and-names": b"".join(program(p) + set_parameter(16, 0.25) + rename("P" * p) for p in range(-1, 9))
        + rename("") + rename("A" * 23) + rename("B" * 24) + rename("C" * 300) + dispatch(5)
        + program(3) + get_parameter(16) + program(0),
        "dispatcher-sweep": b"".join(dispatch(op_, index=7, value=3, option=0.5) for op_ in range(-5, 81))
        + b"".join(dispatch(op_, null=True) for op_ in range(-5, 81)),
        "rates-and-blocks": all_steps_on + b"".join(restart(r, b) for r, b in ((22050, 1), (192000, 16384)))
        + b"".join(sample_rate(i) for i in range(10)) + suspend_resume(0) + suspend_resume(1),
    }, {}


def processing_inputs():
    all_steps_on = b"".join(set_parameter(i, "1") for i in range(16))
    kick_bar = b"".join(process(512, 1 if b == 6 else 0) for b in range(12))
    return {
        "drum-all-steps": all_steps_on + set_parameter(52, 0.6) + kick_bar + kick_bar
        + b"".join(process(1024, 0) for _ in range(24)),
        "short-blocks": all_steps_on + b"".join(process(n, 1 if n == 64 else 0) for n in SHORT_LENGTHS)
        + b"".join(process(n, 0) for n in SHORT_LENGTHS for _ in range(3)),
        "settings-while-playing": all_steps_on + process(512, 1)
        + b"".join(set_parameter(i, v) + process(100, 0) for i in (50, 51, 52, 53, 54, 55, 56)
                   for v in ("0", "0.5", "1", "nan", "max"))
        + b"".join(program(p) + process(256, 1) for p in range(8)),
        "rates-and-blocks": all_steps_on + b"".join(restart(r, b) + process(min(b, 1024), 1) + process(min(b, 1024), 0)
                                                    for r, b in ((22050, 1), (48000, 63), (96000, 1024),
                                                                 (192000, 512), (44100, 512))),
        "hostile-audio": all_steps_on + set_parameter(52, 1.0) + process(512, 1)
        + b"".join(process(n, k, layout=l) for n in (0, 1, 512) for k in (4, 5, 6, 7, 8) for l in (0, 1))
        + process(512, 9, sprinkles=((3, "nan"), (100, "inf"), (200, "-max"), (300, "denorm")))
        + process(512, 1, layout=2) + process(256, 10, layout=2, sprinkles=((5, "nan"),)),
    }, {
        "huge-input-poisons-echo": all_steps_on + b"".join(process(512, 0) for _ in range(6))
        + b"".join(process(512, 6) for _ in range(11)) + b"".join(process(1024, 0) for _ in range(40)),
    }


def editor_inputs():
    return {
        "presses-and-drags": editor(EDIT_RECT) + editor(HOST_PAINT)
        + press(80 + 14, 220, ((0, -5), (0, -20), (3, -40)))  # a volume cell dragged up
        + press(80 + 44, 235, ((10, 0), (-30, 0)))               # a pan cell dragged
        + press(80 + 74, 200)                                    # a step button
        + press(300, 120, ((0, -10), (0, 10)))                   # the value knob
        + press(100, 100, ((0, 30),))                            # the tempo slider
        + press(200, 100, ((0, -30),)) + press(400, 60) + press(500, 150)
        + press(100, 12) + press(30, 12) + press(560, 12)        # the value boxes
        + press(30, 100) + press(30, 135)                        # ADJUST up and down
        + press(560, 120) + press(10, 10)                        # the about panel, then away
        + writes_then_idle(((52, "0.5"), (54, "250"), (5, "1"), (49, "47"), (48, 0.75))) + editor(EDIT_IDLE),
        "about-left-shown": press(560, 120) + editor(HOST_PAINT),
        "programs-under-the-face": program(3) + editor(EDIT_IDLE) + press(300, 120, ((0, -40),))
        + program(7) + editor(EDIT_IDLE) + editor(HOST_PAINT),
        "huge-selection": writes_then_idle(((49, "2^31"),)) + writes_then_idle(((49, "inf"),))
        + editor(HOST_PAINT) + writes_then_idle(((49, "-2^31"),)) + press(300, 120),
    }, {}


TARGETS = {"pulsetrail_host": mixed_inputs, "host_calls": host_call_inputs, "processing": processing_inputs,
           "editor": editor_inputs}


def dictionary():
    """libFuzzer dictionary entries: each step's operation byte with its usual
    first arguments (parameter indices, opcodes, programs, block lengths)."""
    entries = {}
    steps = STEPS[target]
    if "write" in steps:
        for i in range(-3, 61):
            entries["write parameter %d" % i] = bytes([op("write"), 0, i + 3])
    if "read" in steps:
        for i in range(-3, 61):
            entries["read parameter %d" % i] = bytes([op("read"), 0, i + 3])
    if "dispatch" in steps:
        for opcode in range(-5, 81):
            entries["opcode %d" % opcode] = bytes([op("dispatch"), (opcode + 5) % 86])
    if "program" in steps:
        for p in range(-1, 9):
            entries["program %d" % p] = program(p)
    if "process" in steps:
        lengths = SHORT_LENGTHS if target == "processing" else LENGTHS
        for k, n in enumerate(lengths):
            entries["block of %d" % n] = bytes([op("process"), k])
    if "press" in steps:
        for name, (x, y) in (("volume cell", (94, 220)), ("pan cell", (124, 235)), ("step button", (154, 200)),
                             ("value knob", (300, 120)), ("tempo column", (100, 100)), ("about", (560, 120)),
                             ("adjust up", (30, 100)), ("adjust down", (30, 135)), ("tempo box", (100, 12))):
            entries["press on the " + name] = bytes([op("press")]) + word(x + 10) + word(y + 10)
    lines = []
    for name, data in entries.items():
        lines.append("# " + name)
        lines.append('"' + "".join("\\x%02X" % b for b in data) + '"')
    return "\n".join(lines) + "\n"


def main():
    global target
    os.makedirs(os.path.join(HERE, "..", "dictionaries"), exist_ok=True)
    for target, make in TARGETS.items():
        with open(os.path.join(HERE, "..", "dictionaries", target + ".dict"), "w") as f:
            f.write(dictionary())
        corpus = os.path.join(CORPORA, target)
        os.makedirs(corpus, exist_ok=True)
        seeds, findings = make()
        for prefix, inputs in (("seed-", seeds), ("finding-", findings)):
            for name, data in inputs.items():
                with open(os.path.join(corpus, prefix + name), "wb") as f:
                    f.write(data)
        print("wrote %d seeds and %d findings to %s" % (len(seeds), len(findings), os.path.normpath(corpus)))


if __name__ == "__main__":
    main()
