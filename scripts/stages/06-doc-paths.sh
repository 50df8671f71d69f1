#!/usr/bin/env bash
# What the README, DEVELOPERS.md and doc/*.md name must be there: every path
# of the repository they mention (a folder or a file, in backticks or not),
# every file they name by itself in backticks (somewhere in the repository),
# every stage they name (`05-includes`),
# every name of the code they give in backticks (a class, a function, a
# constant: somewhere in the sources), and every section they point to
# ("DEVELOPERS.md, *Build trees*", "(*Stages*)", "see *Hosts*") a heading of
# the document it names, or of their own. Each miss is named with its file and
# line. Build outputs (build/, dist/, what a tree or an install holds) and
# placeholders (`tests/<area>/`, `scripts/stages/NAME.sh`) are left out.
#   scripts/stages/06-doc-paths.sh [<repository root>]
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
need_tools "" python3 git

documents=(README.md DEVELOPERS.md doc/*.md)
python3 - "${documents[@]}" <<'EOF' || fail "the documents name what is not there (above)"
import glob, os, re, subprocess, sys

documents = sys.argv[1:]
tracked = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], capture_output=True, text=True,
                         check=True).stdout.split("\n")
tracked = [f for f in tracked if f and os.path.exists(f)]
folders = {os.path.dirname(f) for f in tracked}
for f in list(folders):
    while f:
        f = os.path.dirname(f)
        folders.add(f)
names = {os.path.basename(f) for f in tracked}
# What the build makes (`tests/test_engine`, `tests/live/live_test_client`):
# the targets of the CMake files, and each test area's `test_<area>`.
targets = set()
for f in tracked:
    if f.endswith(("CMakeLists.txt", ".cmake")):
        with open(f, encoding="utf-8") as text:
            cmake = text.read()
        targets.update(re.findall(r"add_(?:executable|library|custom_target)\(\s*([\w-]+)", cmake))
        targets.update("test_" + area for area in re.findall(r"pulsetrail_test\(\s*(\w+)", cmake))
# Names of other programs' interfaces that the documents give in backticks.
outside = {"list_plugins"}
top = sorted({f.split("/")[0] for f in tracked if "/" in f} - {"build", "dist"}, key=len, reverse=True)
sources = [f for f in tracked if not f.endswith(".md") and not f.startswith(("fuzz/corpus/", "resources/"))
           and not f.endswith((".bmp", ".fxb", ".png", ".wav"))]
words = set()
for f in sources:
    try:
        with open(f, encoding="utf-8", errors="replace") as text:
            words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", text.read()))
    except OSError:
        pass

misses = []
def miss(document, number, what):
    misses.append(f"{document}:{number}: {what}")

def headings(document):
    with open(document, encoding="utf-8") as text:
        return {line.lstrip("#").strip() for line in text if line.startswith("#")}

# A path of ours: a top folder and what follows, at the start of a word.
path_pattern = re.compile(r"(?<![\w./~$-])(?:" + "|".join(re.escape(t) for t in top) + r")/[\w.<>*/+-]*")
placeholder = re.compile(r"<[^>]*>|\*|^[A-Z][A-Z_]*(?:\.\w+)?$")
def path_exists(path):
    path = path.rstrip(".,:;)")
    parts = path.split("/")
    kept = []
    for part in parts:
        if placeholder.search(part):
            break
        kept.append(part)
    else:
        path = path.rstrip("/")
        # A class by its files' name (`editor/EditorWindowClass`), or a target.
        return (path in folders or os.path.exists(path) or os.path.exists(path + ".h")
                or os.path.exists(path + ".cpp") or parts[-1] in targets)
    prefix = "/".join(kept).rstrip("/")
    return prefix in folders or os.path.isdir(prefix)

file_pattern = re.compile(r"^[\w.+-]+\.(?:h|hpp|cpp|c|sh|py|lua|cmake|md|json|dict|map|rc|in|def)$")
identifier = re.compile(r"^~?[A-Za-z_][A-Za-z0-9_]*(?:::~?[A-Za-z_][A-Za-z0-9_]*)*(?:\(\))?$")
def names_code(token):
    # Plain words (`release`, `tempo`) are names of many things; a name of the
    # code has a capital after its start, an underscore or a scope.
    return identifier.match(token) and (re.search(r"[a-z0-9][A-Z]|_|::", token) or re.match(r"^k[A-Z]", token))

sections = {d: headings(d) for d in documents}
reference = re.compile(r"(?:(?P<doc>(?:doc/)?[\w-]+\.md)(?:,| \()|the README's|(?P<own>\(|see|above,|below,))"
                       r"\s*(?P<titles>\*[^*]+\*(?:(?:,\s*| and\s+|\s+or\s+)\*[^*]+\*)*)")

for document in documents:
    with open(document, encoding="utf-8") as text:
        lines = text.read().split("\n")
    fenced = False
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            fenced = not fenced
        # A picture names the code without backticks.
        if fenced:
            for token in re.findall(r"[A-Za-z_][\w:]*[A-Za-z0-9_]", line):
                if names_code(token):
                    for name in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", token):
                        if name not in words and name not in outside:
                            miss(document, number, f"no {name} in the sources ({token}, in a picture)")
        for path in path_pattern.findall(line):
            if path.startswith(("build/", "dist/")):
                continue
            if not path_exists(path):
                miss(document, number, f"no {path.rstrip('.,:;)')} in the repository")
        for token in re.findall(r"`([^`]+)`", line):
            token = token.strip()
            if file_pattern.match(token) and token not in names and not path_pattern.match(token):
                miss(document, number, f"no file {token} in the repository")
            elif re.match(r"^\d\d-[\w-]+$", token):
                if not os.path.exists(f"scripts/stages/{token}.sh"):
                    miss(document, number, f"no stage {token} (scripts/stages/{token}.sh)")
            elif names_code(token):
                for name in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", token):
                    if name not in words and name not in outside:
                        miss(document, number, f"no {name} in the sources (`{token}`)")
    # Section references may run over a line's end.
    joined = " ".join(lines)
    offsets = [0]
    for line in lines:
        offsets.append(offsets[-1] + len(line) + 1)
    for match in reference.finditer(joined):
        target = match.group("doc")
        if target is None:
            target = document if match.group("own") else "README.md"
        if target not in sections:
            if not os.path.exists(target):
                miss(document, 0, f"no document {target}")
                continue
            sections[target] = headings(target)
        number = next(i for i, start in enumerate(offsets) if start > match.start("titles"))
        for title in re.findall(r"\*([^*]+)\*", match.group("titles")):
            if title not in sections[target]:
                miss(document, number, f"no section *{title}* in {target}")

for line in misses:
    print(f"06-doc-paths: {line}", file=sys.stderr)
print(f"  {len(documents)} documents checked: their paths, files, names of the code and sections"
      if not misses else f"  {len(misses)} misses", file=sys.stderr if misses else sys.stdout)
sys.exit(1 if misses else 0)
EOF
