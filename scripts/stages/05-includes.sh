#!/usr/bin/env bash
# Which folder may include which: dependencies point down. The engine stands on
# base/ and the parameter facts alone, base/ and the window layer on nothing of
# the project, and the controls reach the editor only through the callback
# they are handed. Every offending include is named with its file and line.
#   scripts/stages/05-includes.sh [<repository root>]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root"

offences=0
# The project's own headers that the files of a folder include, one
# "file:line:header" a line (quoted or angled, with any spacing after the #).
includes_of() {
  grep -HnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$1"/*.h "$1"/*.cpp 2>/dev/null |
    sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]$/:\1/' || true
}
offend() {
  echo "05-includes: $1 includes $2: $3" >&2
  offences=$((offences + 1))
}

# folder, the folders (or single headers) it must not include, why.
forbid() {
  local folder=$1 why=$3 entry file line header banned
  read -r -a banned <<<"$2"
  while IFS= read -r entry; do
    [[ -n "$entry" ]] || continue
    file=${entry%%:*} entry=${entry#*:} line=${entry%%:*} header=${entry#*:}
    for b in "${banned[@]}"; do
      if [[ "$b" == */ && "$header" == "$b"* ]] || [[ "$header" == "$b" ]]; then
        offend "$file:$line" "$header" "$why"
      fi
    done
  done < <(includes_of "$folder")
}

# The project's top folders: an include under any of them is one of ours.
project_folders=()
for dir in */; do
  [[ "$dir" == build/ ]] || project_folders+=("$dir")
done

forbid engine "host/ effect/ editor/ controls/ platform/ tools/" \
  "the engine includes nothing of host/, effect/, editor/, controls/, platform/ or tools/ (its tests link the engine alone)"
# The project's folders other than the one given.
others() {
  local dir list=()
  for dir in "${project_folders[@]}"; do
    [[ "$dir" == "$1/" ]] || list+=("$dir")
  done
  echo "${list[*]}"
}
forbid platform "$(others platform)" "platform/ stands in for system services and includes nothing else of the project"
forbid base "$(others base)" "base/ (the allocation seam and the module's flags) stands on nothing else of the project"
forbid controls "editor/StepDelayEditor.h" \
  "the controls reach the editor only through the refresh callback they are handed"

if ((offences > 0)); then
  echo "05-includes: FAIL: $offences includes break the dependency rules" >&2
  exit 1
fi
echo "  the engine, the window layer and the controls keep to their includes"
