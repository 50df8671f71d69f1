#!/usr/bin/env python3
"""Writes the LMMS files of scripts/stages/70-lmms.sh into a folder.

  lmms_project.py DIR --plugin DLL [--block N]

  DIR/hit.wav           a synthesised drum hit after a quiet lead-in
  DIR/lmms.xml          an LMMS configuration: N frames per buffer (default 256),
                        effects never put to sleep, no autosave, no first-run dialog
  DIR/dry.mmp           a sample track playing the hit, nothing on the master chain
  DIR/fresh.mmp         the same with the plug-in on the master effect chain,
                        steps lit through the project's parameter values
  DIR/reloaded.mmp      the project as LMMS saves it after the value knob was
                        turned to FEEDBACK and moved: the knob's value (48) and
                        selection (49) are saved beside every other parameter
  DIR/oversampled.mmp   the plug-in at the song's 120 BPM, steps 1, 5, 9 and 13
                        at full volume and nothing else sounding (no feedback,
                        short captures): for a render at LMMS's default 2x
                        oversampling, whose taps must land on the song's sixteenths
  DIR/fresh.settings    what the plug-in must end up with, one INDEX=VALUE a line
  DIR/reloaded.settings (for `pulsetrail render --set`); for fresh.mmp in the
                        order LMMS writes them, for reloaded.mmp every parameter
                        but the knob's value in index order

LMMS keeps the parameters of a plug-in without chunks as `paramN="N:label:V"`
attributes and restores them in the order of the key text (param0, param1,
param10, ..., param48, param49, param5, ...), writing each with setParameter.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import wavfile  # noqa: E402
from drum_hit import drum_hit  # noqa: E402

RATE = 44100
PARAMETERS = 58
VALUE_KNOB = 48
SELECTION = 49
FEEDBACK = 52

# The settings of the rendered project, by parameter index. Every value has at
# most six significant digits: LMMS saves parameters with QString::number,
# which keeps six, so these survive a save unchanged.
STEPS_ON = (0, 4, 6, 10, 14)  # x...x.x...x...x.


def base_settings():
    values = {}
    for step in range(16):
        values[step] = 1.0 if step in STEPS_ON else 0.0
        values[16 + 2 * step] = 0.51
        values[17 + 2 * step] = 0.5
    values[16 + 2 * 4] = 0.8    # step 5 volume
    values[17 + 2 * 4] = 0.2    # step 5 pan, left
    values[16 + 2 * 10] = 0.3   # step 11 volume
    values[17 + 2 * 10] = 0.85  # step 11 pan, right
    values[VALUE_KNOB] = 0.51   # the knob shows its selection, step 1 volume
    values[SELECTION] = 16
    values[50] = 0.23           # tempo, normalised: 96 BPM
    values[51] = 0.17722        # sample time
    values[FEEDBACK] = 0.4
    values[53] = 0.02           # sensitivity
    values[54] = 96             # tempo in BPM
    values[55] = 0.2            # shuffle
    values[56] = 0.5            # step length
    values[57] = 0.0
    assert len(values) == PARAMETERS
    return values


# Steps whose taps sound alone (four sixteenths apart) in the oversampled project.
SIXTEENTH_STEPS = (1, 5, 9, 13)


def at_song_tempo(values):
    """The plug-in at the song's tempo, each tap the hit at full level, alone."""
    changed = dict(values)
    for step in range(16):
        changed[step] = 1.0 if step in SIXTEENTH_STEPS else 0.0
        changed[16 + 2 * step] = 1.0
        changed[17 + 2 * step] = 0.5
    changed[VALUE_KNOB] = 1.0
    changed[50] = 0.35         # 120 BPM, normalised
    changed[51] = 0.0          # sample time: 0.1 s
    changed[FEEDBACK] = 0.0
    changed[54] = 120
    changed[55] = 0.0
    return changed


def after_feedback_turn(values):
    """The parameters after the user selects FEEDBACK and turns the knob to 0.7."""
    changed = dict(values)
    changed[SELECTION] = FEEDBACK
    changed[FEEDBACK] = 0.7
    changed[VALUE_KNOB] = 0.7
    return changed


def text(value):
    return f"{value:.6g}"


def restore_order():
    return sorted(range(PARAMETERS), key=lambda index: f"param{index}")


def project(hit_path, effect_xml):
    chain = (f'<fxchain numofeffects="1" enabled="1">{effect_xml}</fxchain>' if effect_xml
             else '<fxchain numofeffects="0" enabled="0"/>')
    # 576 ticks are three bars: the clip runs on in silence while the echo sounds.
    return f'''<?xml version="1.0"?>
<!DOCTYPE lmms-project>
<lmms-project version="1.0" creator="LMMS" creatorversion="1.2.2" type="song">
  <head timesig_numerator="4" mastervol="100" timesig_denominator="4" bpm="120" masterpitch="0"/>
  <song>
    <trackcontainer type="song">
      <track muted="0" type="2" name="Drum hit" solo="0">
        <sampletrack vol="100" pan="0" fxch="0">
          <fxchain numofeffects="0" enabled="0"/>
        </sampletrack>
        <sampletco muted="0" pos="0" len="576" src="{hit_path}"/>
      </track>
    </trackcontainer>
    <fxmixer>
      <fxchannel num="0" muted="0" volume="1" name="Master">
        {chain}
      </fxchannel>
    </fxmixer>
    <timeline lp0pos="0" lp1pos="576" lpstate="0"/>
    <controllers/>
  </song>
</lmms-project>
'''


def effect(plugin, values):
    # wet="1" gives the plug-in's output alone: LMMS mixes wet x plug-in + (1 - wet) x input.
    params = " ".join(f'param{i}="{i}::{text(values[i])}"' for i in range(PARAMETERS))
    return (f'<effect on="1" wet="1" autoquit="1" gate="0" name="vsteffect">'
            f'<vsteffectcontrols plugin="{plugin}" numparams="{PARAMETERS}" {params}/>'
            f'<key><attribute name="file" value="{plugin}"/></key></effect>')


def config(folder, block):
    # LMMS's window opens its setup dialog when the audio device named here fails
    # to start, or when "configured" is missing: the dummy device never fails.
    return f'''<?xml version="1.0"?>
<!DOCTYPE lmms-config-file>
<lmms version="1.2.2">
  <mixer framesperaudiobuffer="{block}" audiodev="Dummy (no sound output)" mididev="Dummy MIDI" hqaudio="0"/>
  <ui disableautoquit="1" enableautosave="0" enablerunningautosave="0"/>
  <app configured="1" nomsgaftersetup="1" nanhandler="1" disablebackup="1"/>
  <paths workingdir="{folder}/lmms-home/" vstdir="{folder}/"/>
</lmms>
'''


def write(path, content):
    with open(path, "w") as f:
        f.write(content)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--block", type=int, default=256)
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    plugin = os.path.abspath(args.plugin)
    os.makedirs(os.path.join(folder, "lmms-home"), exist_ok=True)
    hit = os.path.join(folder, "hit.wav")
    wavfile.write_pcm16(hit, RATE, drum_hit())
    write(os.path.join(folder, "lmms.xml"), config(folder, args.block))

    fresh = base_settings()
    reloaded = after_feedback_turn(fresh)
    write(os.path.join(folder, "dry.mmp"), project(hit, None))
    write(os.path.join(folder, "fresh.mmp"), project(hit, effect(plugin, fresh)))
    write(os.path.join(folder, "reloaded.mmp"), project(hit, effect(plugin, reloaded)))
    write(os.path.join(folder, "oversampled.mmp"), project(hit, effect(plugin, at_song_tempo(fresh))))
    write(os.path.join(folder, "fresh.settings"),
          "".join(f"{i}={text(fresh[i])}\n" for i in restore_order()))
    write(os.path.join(folder, "reloaded.settings"),
          "".join(f"{i}={text(reloaded[i])}\n" for i in range(PARAMETERS) if i != VALUE_KNOB))
    return 0


if __name__ == "__main__":
    sys.exit(main())
