# Sourced by the stages that run our Windows builds under Wine, after
# scripts/lib/stage.sh: a Wine prefix kept between runs in a build tree, made
# the first time (wineboot; marked done by .pulsetrail-ready), 64-bit so that
# it runs both widths, with no Mono or Gecko installers and no debugger on a
# crash (it would hang for minutes). Its Wine server is ended when the stage ends.
#   use_wine_prefix PREFIX LOG_DIR
use_wine_prefix() {
  local prefix=$1 log=$2/wineboot.log
  export WINEPREFIX=$prefix WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  at_exit stop_wine_server
  [[ -f "$prefix/.pulsetrail-ready" ]] && return 0
  note "making the Wine prefix $prefix"
  rm -rf "$prefix"
  if ! { WINEDEBUG=-all timeout 120 wineboot --init && timeout 60 wineserver -w; } >"$log" 2>&1; then
    show_log "$log"
    fail "wineboot could not make the prefix"
  fi
  touch "$prefix/.pulsetrail-ready"
}

stop_wine_server() { timeout 20 wineserver -k >/dev/null 2>&1 || true; }
