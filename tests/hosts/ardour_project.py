#!/usr/bin/env python3
"""The Ardour check's project, its input and what its saved session must hold.

  ardour_project.py write DIR   the plan for ardour_automation_session.lua (DIR/plan), the
                                input the plug-in hears (DIR/input.wav: the
                                samples of ardour_hits.lua), and for
                                `pulsetrail render` the settings (DIR/settings,
                                one NAME=VALUE a line) and the automation
                                (DIR/changes, one SECONDS:NAME=VALUE a line for
                                --set-at) of the same session
  ardour_project.py check SESSION.ardour
                                the saved session names every parameter,
                                automates all but the knob (48), its selection
                                (49) and 57, and holds both automation lanes

Ardour runs the plug-in in 1024-frame cycles from the session start and
writes each automated value at the start of a cycle: the lanes change on
cycle boundaries, where `--set-at` changes them in a render at --block 1024.
"""
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
import wavfile  # noqa: E402

RATE = 44100
BLOCK = 1024
LENGTH = 6 * RATE
# Before the transport rolls.
SETTINGS = [("steps", "x...x.x...x.....", None), ("feedback", "0.25", 52), ("volume5", "0.51", 24),
            ("sensitivity", "0.03", 53), ("51", "0", 51)]
# (parameter, --set name, cycle, value): feedback up a little before 2 s, the
# fifth step louder a little before 4 s.
LANES = [(52, "feedback", 86, 0.75), (24, "volume5", 172, 0.9)]
NOT_AUTOMATABLE = {48, 49, 57}
PARAMETERS = 58


def hit_sample(position):
    """ardour_hits.lua's sample at a session position, rounded to single precision."""
    n = position - 6000
    if n < 0:
        return 0.0
    k = n % 30870
    if k >= 2000:
        return 0.0
    noise = (k * 2654435761 + 12345) & 0xFFFFFFFF
    value = ((noise >> 8) / 8388608.0 - 1.0) * (1.0 - k / 2000.0)
    return struct.unpack("f", struct.pack("f", value))[0]


def write(folder):
    os.makedirs(folder, exist_ok=True)
    wavfile.write_float(os.path.join(folder, "input.wav"), RATE, [hit_sample(p) for p in range(LENGTH)])
    with open(os.path.join(folder, "plan"), "w") as plan:
        plan.write(f"length {LENGTH}\n")
        for name, value, index in SETTINGS:
            if index is not None:
                plan.write(f"set {index} {value}\n")
        for step, on in enumerate(SETTINGS[0][1]):
            plan.write(f"set {step} {1 if on == 'x' else 0}\n")
        for index, _, cycle, value in LANES:
            plan.write(f"automate {index} {cycle * BLOCK} {value!r}\n")
    with open(os.path.join(folder, "settings"), "w") as settings:
        settings.writelines(f"{name}={value}\n" for name, value, _ in SETTINGS)
    with open(os.path.join(folder, "changes"), "w") as changes:
        # The time of the cycle's first frame, to the 9 digits that give it back exactly.
        changes.writelines(f"{cycle * BLOCK / RATE:.9f}:{name}={value!r}\n" for _, name, cycle, value in LANES)


def check(session):
    try:
        with open(session, encoding="utf-8") as f:
            text = f.read()
    except OSError as error:
        print(f"cannot read {session}: {error.strerror}", file=sys.stderr)
        return 2
    processor = re.search(r'<Processor [^>]*name="Pulsetrail"[^>]*type="lxvst".*?</Processor>', text, re.S)
    if processor is None:
        print(f"{session} holds no Pulsetrail processor", file=sys.stderr)
        return 1
    block = processor.group(0)
    controls = {}
    for match in re.finditer(r'<Controllable name="([^"]*)"[^>]*flags="([^"]*)"[^>]*parameter="(\d+)"', block):
        controls[int(match.group(3))] = (match.group(1), set(filter(None, match.group(2).split(","))))
    problems = []
    if sorted(controls) != list(range(PARAMETERS)):
        problems.append(f"{len(controls)} parameters saved, not {PARAMETERS}")
    names = [name for name, _ in controls.values()]
    if any(name in ("", "Unknown") for name in names) or len(set(names)) != len(names):
        problems.append("parameters without a name of their own")
    for index, expected in ((0, "Step 1"), (24, "Vol 5"), (52, "Feedback"), (56, "Step Len")):
        if controls.get(index, ("",))[0] != expected:
            problems.append(f"parameter {index} is named {controls.get(index, ('?',))[0]!r}, not {expected!r}")
    fixed = {index for index, (_, flags) in controls.items() if "NotAutomatable" in flags}
    if fixed != NOT_AUTOMATABLE:
        problems.append(f"not automatable: {sorted(fixed)}, not {sorted(NOT_AUTOMATABLE)}")
    for index, _, _, _ in LANES:
        if not re.search(rf'<AutomationList automation-id="parameter-{index}"[^>]*state="Play"', block):
            problems.append(f"no automation lane in Play for parameter {index}")
    if problems:
        print(f"the saved session: {'; '.join(problems)}", file=sys.stderr)
        return 1
    print(f"the saved session names all {PARAMETERS} parameters, automates all but 48, 49 and 57,"
          f" and plays {len(LANES)} lanes")
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "write":
        write(sys.argv[2])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        return check(sys.argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
