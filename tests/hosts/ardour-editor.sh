#!/usr/bin/env bash
# Tovrak's own editor in Ardour 7's window, under a virtual X server: Ardour opens
# the session, the mixer, and (double-click on the plug-in in the mixer strip) the
# plug-in's window; a screenshot is kept; the plug-in's own view must sit inside
# Ardour's window at 394 x 558, and a drag up on its "Gate" knob must change the
# value that Ardour holds (read back from the session Ardour saves).
#
# Usage: ardour-editor.sh BUNDLE OUTDIR
# Screenshots and Ardour's output stay in OUTDIR (in the build tree). Exit status 77
# (skipped) when the module offers no X11 view at all, so Ardour can only show its
# generic controls; everything up to that point still runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$(cd "$1" && pwd)
out=$2
for tool in ardour ardour7-lua Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 1; }
done
source "$here/ardour-env.sh"
rm -rf "$out"
mkdir -p "$out"
session=$ardour_tmp/session
lua="$here/ardour-session.lua"
width=1600 height=1000

ardour_install "$bundle"

echo "== a session with Tovrak on a stereo track: Gate 60, Hold 250, Filter 100, Mix 80"
ardour_run "$out/record.log" ardour7-lua "$lua" record "$session" tovrak 2 "$ardour_tmp/sources"
mkdir -p "$ardour_tmp/render"
ardour_run "$out/configure.log" ardour7-lua "$lua" configure "$session" tovrak "$ardour_tmp/render" \
  "$ardour_tmp/values" 60 250 100 80

echo "== Ardour's window on a virtual X server"
# Ardour's first start asks its questions unless it has been here before; the
# dummy backend, remembered as the last used, starts without the engine dialog.
touch "$HOME/.config/ardour7/.a7"
cat >"$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="use-plugin-own-gui" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="" lru="0">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# The X server picks a free display itself and writes its number to fd 3.
ardour_start "$out/xvfb.log" Xvfb -displayfd 3 -screen 0 ${width}x${height}x24 -nolisten tcp 3>"$ardour_tmp/display"
for _ in $(seq 100); do [ -s "$ardour_tmp/display" ] && break; sleep 0.1; done
[ -s "$ardour_tmp/display" ] || { echo "Xvfb did not start"; cat "$out/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n 1 "$ardour_tmp/display")
echo "display $DISPLAY"

# ID of the first window whose name matches, waiting up to $2 seconds.
wait_window() {
  local id
  for _ in $(seq $(($2 * 5))); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  return 1
}

shot() {
  import -window root "$out/$1"
  echo "screenshot $out/$1"
}

ardour_start "$out/ardour.log" ardour -a -n "$session/tovrak.ardour"
main=$(wait_window '^tovrak - Ardour$' 90) || { shot ardour-start.png; echo "Ardour's window did not open"; exit 1; }
echo "Ardour's window $main"

echo "== the mixer, and the plug-in in the strip"
sleep 2
xdotool key --window "$main" alt+m
# The mixer strip shows a pre-fader plug-in as a dark red box: the first rows of
# that colour in the left half of the screen.
strip=
for _ in $(seq 20); do
  sleep 0.5
  import -window root "$ardour_tmp/mixer.png"
  strip=$(convert "$ardour_tmp/mixer.png" -crop $((width / 2))x$((height / 2))+0+0 txt:- |
    awk -F'[,: ()]+' '
      NR > 1 && $3 >= 80 && $3 <= 140 && $4 <= 65 && $5 <= 65 && $4 - $5 <= 6 && $5 - $4 <= 6 && $3 - $4 >= 35 {
        n[$2]++
        if (!($2 in lo) || $1 < lo[$2]) lo[$2] = $1
        if ($1 > hi[$2]) hi[$2] = $1
      }
      END {
        for (y = 0; y < 1000; ++y)
          if (n[y] >= 50) { if (first == "") first = y; last = y; x0 = lo[y]; x1 = hi[y] }
          else if (first != "") break
        if (first != "" && last - first >= 8) print int((x0 + x1) / 2), int((first + last) / 2)
      }')
  [ -n "$strip" ] && break
done
mv "$ardour_tmp/mixer.png" "$out/ardour-mixer.png"
[ -n "$strip" ] || { echo "no plug-in in the mixer strip (see ardour-mixer.png)"; exit 1; }
echo "plug-in entry at $strip"

echo "== double-click: the plug-in's window"
# shellcheck disable=SC2086
xdotool mousemove ${strip% *} ${strip#* } click --repeat 2 --delay 80 1
plugwin=$(wait_window '^Gate: Tovrak \(by Morvalenquistor\)' 20) ||
  { shot ardour-no-plugin-window.png; echo "the plug-in's window did not open"; exit 1; }

# The plug-in's own view: a child of Ardour's window, 394 x 558 (its absolute
# position is the last field of xwininfo's line), given a little time to appear.
so=$bundle/Contents/x86_64-linux/Tovrak.so
view=
for _ in $(seq 40); do
  sleep 0.5
  xwininfo -tree -id "$plugwin" >"$out/plugin-window.txt" 2>&1 || true
  view=$(awk '/ 394x558[+-]/ { print $NF; exit }' "$out/plugin-window.txt")
  [ -n "$view" ] && break
  # Ardour's generic controls appear at once: no need to wait for a view that cannot come.
  grep -q X11EmbedWindowID "$so" || break
done
sleep 1
shot ardour-editor.png
xwininfo -root -tree >"$out/windows.txt"
cat "$out/plugin-window.txt"
if [ -z "$view" ]; then
  if ! grep -q X11EmbedWindowID "$so"; then
    echo "Ardour shows its generic controls: the module offers no X11 view (no X11EmbedWindowID)"
    exit 77
  fi
  echo "no 394 x 558 view inside the plug-in's window (see ardour-editor.png, plugin-window.txt)"
  exit 1
fi
read -r vx vy <<<"$(sed 's/^+\(-\{0,1\}[0-9]*\)+\(-\{0,1\}[0-9]*\)$/\1 \2/' <<<"$view")"
echo "the plug-in's view at $vx,$vy, 394 x 558, in Ardour's window of" \
  "$(xwininfo -id "$plugwin" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w " x " h }')"

echo "== drag the Gate knob up by 64 points"
# The "Gate" knob is 128 x 128 at (36, 79) in the view; four knob heights cover
# the whole range, so 64 points up add 0.125: Gate 60 % becomes 72.5 %.
xdotool mousemove $((vx + 100)) $((vy + 143)) mousedown 1
for _ in 1 2 3 4 5 6 7 8; do
  xdotool mousemove_relative -- 0 -8
  sleep 0.05
done
xdotool mouseup 1
sleep 1
shot ardour-editor-after-drag.png

# What Ardour holds: the session it saves (Ctrl+S) stores each control's value.
before=$(stat -c %Y "$session/tovrak.ardour")
sleep 1
xdotool key --window "$main" ctrl+s
for _ in $(seq 50); do
  [ "$(stat -c %Y "$session/tovrak.ardour")" != "$before" ] && break
  sleep 0.2
done
sleep 1
cp "$session/tovrak.ardour" "$out/saved.ardour"
gate=$(sed -n 's/.*<Controllable name="Gate" [^>]*value="\([^"]*\)".*/\1/p' "$out/saved.ardour" | head -n 1)
echo "Gate in Ardour after the drag: $gate (was 60, expected about 72.5)"
bad=$(ardour_problems "$out/ardour.log")
[ -z "$bad" ] || { echo "Ardour reported a problem:"; echo "$bad"; exit 1; }
awk -v g="$gate" 'BEGIN { exit !(g + 0 > 70 && g + 0 < 75) }' || { echo "the drag did not move Gate as expected"; exit 1; }
echo "ardour editor ok"
