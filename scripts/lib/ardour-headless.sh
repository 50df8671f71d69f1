# Sourced by the stages that run Ardour 7.3's headless Lua host (ardour7-lua)
# on its dummy backend, after scripts/lib/host-checks.sh. Ardour wants a home
# of its own and shows the dummy backend only when its configuration says so;
# a session path must be absolute.
ardour_preset=5c1e7a52-2f4b-4d0e-9a51-70a0c0ffee48

# Makes FOLDER/home for Ardour and FOLDER/export: a configuration showing the
# dummy backend (and any further options given as NAME=VALUE), the Lua DSP
# scripts given among its scripts, and a float WAV export preset at the
# session's rate ($ardour_preset).
#   ardour_config FOLDER [NAME=VALUE...] [-- LUA_SCRIPT...]
ardour_config() {
  local folder=$1 option
  local config=$folder/home/.config/ardour7
  shift
  mkdir -p "$folder/export" "$config/scripts" "$config/export"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<Ardour>'
    echo '  <Config>'
    echo '    <Option name="hide-dummy-backend" value="0"/>'
    while (($# > 0)) && [[ $1 != -- ]]; do
      option=$1
      shift
      echo "    <Option name=\"${option%%=*}\" value=\"${option#*=}\"/>"
    done
    echo '  </Config>'
    echo '</Ardour>'
  } >"$config/config"
  [[ ${1:-} == -- ]] && shift
  for option in "$@"; do cp "$option" "$config/scripts/"; done
  # A float WAV at the session's rate, of Ardour's own "BWAV 32float" format.
  cat >"$config/export/pulsetrail-float.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$ardour_preset" name="Pulsetrail: float WAV at the session rate">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET
}

# Runs an ardour7-lua script in FOLDER's home with the session in
# FOLDER/session and the export in FOLDER/export, its output in LOG (by
# default FOLDER/session.log); answers whether it printed the line asked for.
#   [ardour_log=LOG] ardour_run FOLDER SCRIPT EXPECTED_LINE_PATTERN [NAME=VALUE...]
ardour_run() {
  local folder=$1 script=$2 expected=$3
  local log=${ardour_log:-$folder/session.log}
  shift 3
  if ! env HOME="$folder/home" PULSETRAIL_ARDOUR_SESSION="$folder/session" PULSETRAIL_ARDOUR_EXPORT="$folder/export" \
    PULSETRAIL_ARDOUR_PRESET="$ardour_preset" "$@" timeout -k 10 120 ardour7-lua "$root/$script" \
    >"$log" 2>&1 || ! grep -q "$expected" "$log"; then
    show_log "$log"
    return 1
  fi
}
