#!/usr/bin/env bash
# Which folder may include which: dependencies point down. The engine stands on
# base/ and the parameter facts alone, base/ and the window layer on nothing of
# the project; the effect (the core every front end drives) includes no front
# end, no editor and no tool; the editor and the controls reach an effect only
# through effect/ParameterAccess.h, and the controls reach the editor only
# through the callback they are handed; the live host (live/) knows the
# plug-in only by its record, the tool (tools/) by its record, our private
# requests and the preset files' layout (no engine), and the plug-in's front
# ends (host/, lv2/) include none of the hosts of ours that run it. Every
# offending include is named with its file and line.
#   scripts/stages/05-includes.sh [<repository root>]
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"

offences=0
# The headers that the sources of a folder (and its subfolders) include, one
# "file:line:header" a line (quoted or angled, with any spacing after the #).
# A header written relative to its includer ("../host/X.h") is named from the
# repository root, so that it cannot slip past a rule.
# A second argument names a subfolder left out (one with a rule of its own).
includes_of() {
  local entry file line header prune=()
  [[ -n "${2:-}" ]] && prune=(-path "$2" -prune -o)
  find "$1" "${prune[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' -o -name '*.cpp' -o -name '*.c' \) -print0 |
    sort -z |
    xargs -0 -r grep -HnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' |
    sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]$/:\1/' |
    while IFS= read -r entry; do
      file=${entry%%:*} entry=${entry#*:} line=${entry%%:*} header=${entry#*:}
      if [[ "$header" == ../* || "$header" == */../* || "$header" == ./* ]]; then
        header=$(realpath -m --relative-to="$root" "$(dirname "$file")/$header")
      fi
      echo "$file:$line:$header"
    done
}

# folder, the folders (ending in /) or single headers it must not include, why.
forbid() {
  local folder=$1 why=$3 entry file line header banned b
  [[ -d "$folder" ]] || fail "there is no folder $folder/ to check (was it renamed? update this script)"
  read -r -a banned <<<"$2"
  while IFS= read -r entry; do
    file=${entry%%:*} entry=${entry#*:} line=${entry%%:*} header=${entry#*:}
    for b in "${banned[@]}"; do
      if [[ "$b" == */ && "$header" == "$b"* ]] || [[ "$header" == "$b" ]]; then
        echo "05-includes: $file:$line includes $header: $why" >&2
        offences=$((offences + 1))
      fi
    done
  done < <(includes_of "$folder")
}

# The project's top folders: an include under any of them is one of ours.
project_folders=()
for dir in */; do
  [[ "$dir" == build/ || "$dir" == dist/ ]] || project_folders+=("$dir")
done
# The project's folders other than the one given.
others() {
  local dir list=()
  for dir in "${project_folders[@]}"; do
    [[ "$dir" == "$1/" ]] || list+=("$dir")
  done
  echo "${list[*]}"
}

# folder, the only folders (ending in /) or single headers of the project it may
# include, why, and a subfolder left out. Headers outside the project's folders
# (the system's) are free.
only() {
  local folder=$1 why=$3 excluded=${4:-} entry file line header allowed a ok
  [[ -d "$folder" ]] || fail "there is no folder $folder/ to check (was it renamed? update this script)"
  read -r -a allowed <<<"$2"
  while IFS= read -r entry; do
    file=${entry%%:*} entry=${entry#*:} line=${entry%%:*} header=${entry#*:}
    is_project_header "$header" || continue
    ok=0
    for a in "${allowed[@]}"; do
      if [[ "$a" == */ && "$header" == "$a"* ]] || [[ "$header" == "$a" ]]; then ok=1; fi
    done
    if ((ok == 0)); then
      echo "05-includes: $file:$line includes $header: $why" >&2
      offences=$((offences + 1))
    fi
  done < <(includes_of "$folder" "$excluded")
}

is_project_header() {
  local dir
  for dir in "${project_folders[@]}"; do
    [[ "$1" == "$dir"* ]] && return 0
  done
  return 1
}

only engine "base/ parameters/ engine/" \
  "the engine includes nothing but base/ and parameters/ (its tests link the engine alone)"
only parameters "base/ parameters/" \
  "the engine includes the parameter facts, so they include nothing but base/"
only effect "base/ parameters/ engine/ effect/" \
  "the effect is the core every front end drives: it includes no front end (host/, ...), no editor, controls, window layer or tool"
only editor "base/ parameters/ editor/ controls/ platform/ resources/ effect/ParameterAccess.h" \
  "the editor reaches an effect only through effect/ParameterAccess.h and includes no front end (host/, ...)"
only controls "base/ parameters/ controls/ editor/ platform/ resources/ effect/ParameterAccess.h" \
  "the controls reach an effect only through effect/ParameterAccess.h and include no front end (host/, ...)"
only lv2 "base/ parameters/ effect/ lv2/" \
  "the LV2 plug-in drives the core (effect/) and knows the rates it follows: it includes no other front end (host/, ...), no editor, window layer or tool" \
  lv2/ui
only lv2/ui "base/ parameters/ editor/ controls/ platform/ resources/ effect/ParameterAccess.h lv2/Ports.h lv2/ui/" \
  "the LV2 UI reaches the plug-in only through its host: the editor, the controls, the window layer and the parameter facts, never the effect, a front end (host/, ...) or the tool"
forbid platform "$(others platform)" "platform/ stands in for system services and includes nothing else of the project"
forbid base "$(others base)" "base/ (the allocation seam, the module's flags, the floating-point guard) stands on nothing else of the project"
forbid controls "editor/StepDelayEditor.h" \
  "the controls reach the editor only through the refresh callback they are handed"
# The live host drives the plug-in it is handed through the record alone, as
# any host does; the tool loads the plug-in and calls into live/.
only live "base/ host/AEffect.h live/" \
  "live/ (the JACK host) includes only the record (host/AEffect.h) and base/ of the project, besides JACK"
# The tool is a host: it loads the plug-in and knows it by its record and our
# private requests, and of the core it reads only the preset files' layout.
only tools "base/ parameters/ host/AEffect.h effect/PresetFile.h effect/PresetRestore.h platform/HostServices.h live/ tools/" \
  "the tool drives the plug-in it loads through the record (host/AEffect.h) and our private requests (base/BlockEvents.h, platform/HostServices.h), and of the core includes only the preset files' layout (effect/PresetFile.h, effect/PresetRestore.h): no engine, no other part of the effect, no front end, editor or controls"
for front_end in host lv2; do
  forbid "$front_end" "live/ tools/" "the plug-in's front ends include none of the hosts of ours that run it (live/, tools/)"
done

((offences == 0)) || fail "$offences includes break the dependency rules (DEVELOPERS.md, Who may include whom)"
echo "  the engine, the parameter facts, the effect, base/, the window layer, the editor, the controls, the LV2 plug-in, the LV2 UI, the live host, the tool and the front ends keep to their includes"
