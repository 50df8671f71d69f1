# Sourced by what runs JACK servers of its own (scripts/stages/72-live.sh,
# 75-lv2-hosts.sh, bench/live/bench-live.sh): starts `jackd -d dummy` and exports
# JACK_DEFAULT_SERVER for the clients it starts.
#   start_jack_server PREFIX RATE PERIOD LOG_DIR || <report "$jack_failure">
#   stop_jack_server
#   show_jack_server_log (the end of the last server's log, for a failure)
# Sets `jackd_pid` (for the caller's clean-up) and `jackd_log`.
#
# libjack's registry of servers (/dev/shm/jack-shm-registry) has eight places,
# and frees the place of a server that did not stop cleanly only when a server
# of the same name starts. So a server takes one of eight names, PREFIX-1 ..
# PREFIX-8, which takes back the place its name may have left and never
# leaves more behind; a lock for each name (flock, in the system's temporary
# folder, held for the server's life and let go when the holder ends in any
# way) keeps two runs on one machine from taking the same name.
start_jack_server() {
  local prefix=$1 rate=$2 period=$3 dir=$4 slot i locks=${TMPDIR:-/tmp}/pulsetrail-jack-servers
  jack_failure=""
  mkdir -p "$locks"
  for slot in 1 2 3 4 5 6 7 8; do
    exec {jack_slot_lock}>"$locks/$prefix-$slot.lock"
    if ! flock -n "$jack_slot_lock"; then
      exec {jack_slot_lock}>&-
      continue
    fi
    export JACK_DEFAULT_SERVER=$prefix-$slot
    jackd_log=$dir/jackd-$rate-$slot.log
    jackd -d dummy -r "$rate" -p "$period" >"$jackd_log" 2>&1 &
    jackd_pid=$!
    for ((i = 0; i < 150; i++)); do
      kill -0 "$jackd_pid" 2>/dev/null || break
      # jack_wait's client has a name of this shell's: libjack keeps a client's
      # socket by its name alone, whatever the server.
      [[ $(timeout 10 jack_wait -n "pt-wait-$$" -c 2>/dev/null) == running ]] && return 0
      sleep 0.1
    done
    stop_jack_server
  done
  jack_failure="jackd -d dummy -r $rate -p $period did not start under any of the names $prefix-1..8"
  return 1
}

# Stops the server with TERM, so that it leaves its place in the registry,
# and lets its name go.
stop_jack_server() {
  local i
  if [[ -n "${jackd_pid:-}" ]]; then
    kill -TERM "$jackd_pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
      kill -0 "$jackd_pid" 2>/dev/null || break
      sleep 0.1
    done
    wait "$jackd_pid" 2>/dev/null || true
    jackd_pid=""
  fi
  if [[ -n "${jack_slot_lock:-}" ]]; then
    exec {jack_slot_lock}>&-
    jack_slot_lock=""
  fi
}

# Without what libdb prints of itself when JACK's metadata database was made
# by a JACK program of the other architecture.
show_jack_server_log() {
  [[ -n "${jackd_log:-}" && -s "$jackd_log" ]] || return 0
  echo "  the server's log:" >&2
  grep -v -e "^BDB" -e "^Cannot open DB environment" "$jackd_log" | sed 's/^/    | /' | tail -n 15 >&2
}
