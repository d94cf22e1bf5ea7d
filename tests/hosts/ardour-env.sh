# Sourced by the Ardour checks. A throw-away HOME with the bundle installed in
# ~/.vst3 and scanned there, each Ardour process in a process group of its own
# with a time limit, and on exit every such process ended and every file outside
# the build tree removed.
#
#   ardour_install BUNDLE       copy and scan the bundle where Ardour will load it
#   ardour_run LOG CMD...       one process; its output to LOG and checked for errors
#   ardour_start LOG CMD...     one process left running (ended on exit at the latest)
#   ardour_problems LOG         the lines of LOG that fail a check
#   ardour_tmp                  the scratch folder (HOME lives inside it)

set -m # background jobs get their own process group: one kill ends a whole host
ardour_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tovrak-ardour.XXXXXX")
ardour_pids=()

ardour_cleanup() {
  local p i
  # The last started first: Ardour before the X server it draws on.
  for ((i = ${#ardour_pids[@]} - 1; i >= 0; --i)); do
    kill -TERM -- "-${ardour_pids[i]}" 2>/dev/null || true
  done
  for p in "${ardour_pids[@]}"; do
    # A host that ignores TERM gets KILL after five seconds.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 -- "-$p" 2>/dev/null || break
      sleep 0.5
    done
    kill -KILL -- "-$p" 2>/dev/null || true
  done
  rm -rf "$ardour_tmp"
}
trap ardour_cleanup EXIT
trap 'exit 130' INT TERM HUP

# Never the user's own folders: configuration, caches, plug-in paths all live here.
export HOME=$ardour_tmp/home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_RUNTIME_DIR VST3_PATH
mkdir -p "$HOME/.config/ardour7/export"
# The export format: Ardour's own 32-bit float one, as plain WAV without broadcast
# information, under the name and id our preset refers to. Made from the installed
# Ardour's file, so its layout always matches the Ardour that reads it.
ardour_builtin_format="/usr/share/ardour7/export/BWAV 32float Export.format"
[ -f "$ardour_builtin_format" ] || { echo "Ardour's export format not found: $ardour_builtin_format"; exit 1; }
sed -e 's/name="BWAV 32float Export" id="[^"]*"/name="Tovrak float32" id="6f1c2a9e-7d53-4b8e-9c1a-3e5d7f90a2b4"/' \
    -e 's/extension="wav" name="BWF"/extension="wav" name="WAV"/' \
    -e 's/<Option name="broadcast-info" value="true"\/>/<Option name="broadcast-info" value="false"\/>/' \
    "$ardour_builtin_format" > "$HOME/.config/ardour7/export/ardour-float32.format"
grep -q 'id="6f1c2a9e-7d53-4b8e-9c1a-3e5d7f90a2b4"' "$HOME/.config/ardour7/export/ardour-float32.format" &&
  grep -q 'name="broadcast-info" value="false"' "$HOME/.config/ardour7/export/ardour-float32.format" ||
  { echo "could not derive the export format from Ardour's"; exit 1; }
cp "$(dirname "${BASH_SOURCE[0]}")/ardour-float32.preset" "$HOME/.config/ardour7/export/"

# Lines that fail a check: an error or warning of Ardour that names a plug-in, a
# Lua error, a crash.
ardour_problems() {
  grep -iE '(error|warning|critical|fail|crash|abort|segmentation)' "$1" |
    grep -iE 'tovrak|vst|plug-?in|processor|\.lua:|^error' || true
}

ardour_run() {
  local log=$1 rc=0 p
  shift
  timeout -k 10 "${ARDOUR_STEP_TIMEOUT:-180}" "$@" >"$log" 2>&1 </dev/null &
  p=$!
  ardour_pids+=("$p")
  wait "$p" || rc=$?
  # Ended: its id may be reused, so the clean-up must not signal it.
  unset 'ardour_pids[-1]'
  sed 's/^/  | /' "$log"
  local bad
  bad=$(ardour_problems "$log")
  if [ -n "$bad" ]; then
    echo "Ardour reported a problem:"
    echo "$bad"
    return 1
  fi
  if [ "$rc" -ne 0 ]; then
    [ "$rc" -eq 124 ] && echo "'$*' ran out of time" || echo "'$*' exited with $rc"
    return 1
  fi
}

# A time limit even if this script is killed before its trap can run.
ardour_start() {
  local log=$1
  shift
  timeout -k 10 "${ARDOUR_STEP_TIMEOUT:-180}" "$@" >"$log" 2>&1 </dev/null &
  ardour_pids+=("$!")
}

ardour_install() {
  local target=$HOME/.vst3/Tovrak.vst3
  mkdir -p "$HOME/.vst3"
  rm -rf "$target"
  cp -r "$1" "$target"
  # Ardour trusts a cache entry only when the module is strictly older than it, in
  # whole seconds; a copy scanned in the same second would be ignored.
  find "$target" -exec touch -h -d "@$(($(date +%s) - 10))" {} +
  # The cache is keyed on the module path: scan the very copy Ardour will load.
  LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
    ardour_run "$ardour_tmp/scan.log" /usr/lib/ardour7/ardour-vst3-scanner -v "$target"
  if grep -qiE '\[(error|warning)\]' "$ardour_tmp/scan.log" ||
     ! grep -q "Found Plugin: Tovrak" "$ardour_tmp/scan.log"; then
    echo "the scan of $target failed"
    return 1
  fi
}
