#!/usr/bin/env python3
"""Writes a first-run configuration for Audacity 3.2 into an empty home folder.

  audacity_config.py HOME TEMP

The scripting module (mod-script-pipe) is enabled without the dialog Audacity
shows for a new module, the splash screen and update check are off, projects
live in TEMP, and WAV exports are 32-bit float so nothing is rounded to 16 bits.
"""
import datetime
import os
import sys

MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    home, temp = (os.path.abspath(p) for p in sys.argv[1:])
    if not os.path.exists(MODULE):
        print(f"audacity_config: {MODULE} is missing (package audacity)", file=sys.stderr)
        return 1
    # Audacity enables a module without asking only when this stamp matches the file.
    stamp = datetime.datetime.fromtimestamp(int(os.path.getmtime(MODULE))).strftime("%Y-%m-%dT%H:%M:%S")
    folder = os.path.join(home, ".config", "audacity")
    os.makedirs(folder, exist_ok=True)
    os.makedirs(temp, exist_ok=True)
    with open(os.path.join(folder, "audacity.cfg"), "w") as f:
        f.write(f"""PrefsVersion=1.1.1r1
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe={MODULE}
[ModuleDateTime]
mod-script-pipe={stamp}
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir={temp}
[SamplingRate]
DefaultProjectSampleRate=44100
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
""")
    return 0


if __name__ == "__main__":
    sys.exit(main())
