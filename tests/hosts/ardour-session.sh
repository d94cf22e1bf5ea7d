#!/usr/bin/env bash
# Tovrak in Ardour 7, headless (ardour7-lua on the dummy backend): a session with
# Tovrak on a track of known signal is rendered, saved, reopened in a new process
# and rendered again. The values come back unchanged, the two renders are the same
# to the bit, the quiet part is gated by the amount the settings give while the
# loud part passes, and with "Bypass" 0 everything passes (only the DC blocker acts).
#
# Usage: ardour-session.sh BUNDLE OUTDIR CHANNELS     (CHANNELS 2: stereo track, 1: mono)
# The renders stay in OUTDIR (in the build tree); everything else is removed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$(cd "$1" && pwd)
out=$2
channels=$3
case $channels in 1 | 2) ;; *) echo "CHANNELS is 1 or 2"; exit 2 ;; esac
for tool in ardour7-lua sox awk cmp; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 1; }
done
source "$here/ardour-env.sh"

# The settings: threshold -40 dB, release 250 ms, cutoff 1001 Hz, 80 % processed.
gate=60 hold=250 filter=100 mix=80
rate=48000
# The signal: a loud 12 kHz tone, the same tone 50 dB lower, then a quiet 100 Hz tone
# (below the cutoff, so the gate leaves it alone). Both channels carry the same.
loudAmp=0.5 quietAmp=0.0015811388 # -6.02 dBFS and -56.02 dBFS
loudEnd=57600 quietEnd=124800     # 1.2 s and 2.6 s
# Measured stretches (name, first and end sample, tone, amplitude): clear of the
# edges and of the detector's release, except "release", 130 to 170 ms after the
# loud part, where the gate is still closing at the pace "Hold" sets.
windows="loud 9600 52800 12000 $loudAmp
release $((loudEnd + 6240)) $((loudEnd + 8160)) 12000 $quietAmp
quiet 86400 120000 12000 $quietAmp
low 139200 -4800 100 $quietAmp"

rm -rf "$out"
mkdir -p "$out"
session=$ardour_tmp/session
lua="$here/ardour-session.lua"

ardour_install "$bundle"

echo "== record a region from the dummy backend's silence"
ardour_run "$out/record.log" ardour7-lua "$lua" record "$session" tovrak "$channels" "$ardour_tmp/sources"
length=$(head -n 1 "$ardour_tmp/sources")
[ "$length" -ge 170000 ] || { echo "region of $length samples is too short"; exit 1; }

echo "== replace the region's $channels source file(s) with the signal ($length samples)"
sox -n -r $rate -c 1 -b 32 -e floating-point "$ardour_tmp/a.wav" synth ${loudEnd}s sine 12000 vol $loudAmp
sox -n -r $rate -c 1 -b 32 -e floating-point "$ardour_tmp/b.wav" synth $((quietEnd - loudEnd))s sine 12000 vol $quietAmp
sox -n -r $rate -c 1 -b 32 -e floating-point "$ardour_tmp/c.wav" synth $((length - quietEnd))s sine 100 vol $quietAmp
sox "$ardour_tmp/a.wav" "$ardour_tmp/b.wav" "$ardour_tmp/c.wav" -b 32 -e floating-point "$out/input.wav"
[ "$(soxi -s "$out/input.wav")" -eq "$length" ]
tail -n +2 "$ardour_tmp/sources" | while IFS= read -r src; do
  cp "$out/input.wav" "$src"
done
rm -rf "$session/peaks"

echo "== Tovrak on the track: Gate $gate, Hold $hold, Filter $filter, Mix $mix; render, save"
mkdir -p "$ardour_tmp/r1" "$ardour_tmp/r2" "$ardour_tmp/r3"
ardour_run "$out/configure.log" ardour7-lua "$lua" configure "$session" tovrak "$ardour_tmp/r1" \
  "$ardour_tmp/values" $gate $hold $filter $mix
grep -q "^step ok" "$out/configure.log"

echo "== reopen in a new process: the five values, render, then Bypass 0 and render"
ardour_run "$out/reload.log" ardour7-lua "$lua" reload "$session" tovrak "$ardour_tmp/r2" "$ardour_tmp/r3" \
  "$ardour_tmp/values"
grep -q "^step ok" "$out/reload.log"
[ "$(grep -c '^reloaded ' "$out/reload.log")" -eq 5 ]

for r in 1 2 3; do
  f=$(find "$ardour_tmp/r$r" -name '*.wav')
  [ "$(echo "$f" | wc -l)" -eq 1 ] && [ -f "$f" ] || { echo "render $r missing"; exit 1; }
  mv "$f" "$out/render-$r.wav"
  [ "$(soxi -V1 -s "$out/render-$r.wav")" -eq "$length" ] || { echo "render $r has the wrong length"; exit 1; }
  [ "$(soxi -V1 -e "$out/render-$r.wav")" = "Floating Point PCM" ] || { echo "render $r is not float"; exit 1; }
  [ "$(soxi -V1 -c "$out/render-$r.wav")" -eq 2 ] || { echo "render $r is not stereo"; exit 1; }
done

# The samples of a WAV file, as stored: its data chunk (the PEAK chunk that
# libsndfile adds to float files holds a time stamp, and sox would convert).
wav_samples() {
  local f=$1 pos=12 id size
  while [ $pos -lt "$(stat -c %s "$f")" ]; do
    id=$(dd if="$f" bs=1 skip=$pos count=4 2>/dev/null)
    size=$(od -An -t u4 -j $((pos + 4)) -N 4 "$f" | tr -d ' ')
    if [ "$id" = data ]; then
      tail -c +$((pos + 9)) "$f" | head -c "$size"
      return
    fi
    pos=$((pos + 8 + size + size % 2))
  done
  echo "no data chunk in $f" >&2
  return 1
}

echo "== the render after the reload is the same to the bit"
cmp <(wav_samples "$out/render-1.wav") <(wav_samples "$out/render-2.wav")
[ "$(wav_samples "$out/render-1.wav" | wc -c)" -eq $((length * 8)) ]

# RMS level in dB of each channel of a file over each window (a negative end
# counts from the end of the file).
levels() {
  sox -V1 "$1" -t dat - | awk -v windows="$windows" -v total="$length" '
    BEGIN {
      n = split(windows, line, "\n")
      for (k = 1; k <= n; ++k) {
        split(line[k], w, " ")
        name[k] = w[1]; from[k] = w[2]; to[k] = w[3] < 0 ? total + w[3] : w[3]
      }
    }
    /^; Channels/ { last = $3 + 1 }
    /^;/ { next }
    {
      for (k = 1; k <= n; ++k)
        if (i >= from[k] && i < to[k])
          for (c = 2; c <= last; ++c) sum[k, c] += $c * $c
      ++i
    }
    END {
      for (k = 1; k <= n; ++k) {
        printf "%s", name[k]
        for (c = 2; c <= last; ++c) printf " %.4f", 10 * log(sum[k, c] / (to[k] - from[k])) / log(10)
        printf "\n"
      }
    }'
}

# What each window should lose, in dB, from the settings and the signal: the DC
# blocker (y = 0.999 y' + x - x') and, when engaged, the gate: the high-pass part of
# the band (trapezoidal state-variable high-pass, Q 0.5, at the cutoff) is taken
# away in full below the threshold and scaled by the gain computer's
# 10^(0.95 (threshold - level) / 20) above it, then mixed with the dry signal.
# In the release window the detector is followed sample by sample from the loud
# part's last peak: 10 ms held, then e = (e - d) c + d with c = 0.01^(1 / (rate hold)).
expected() {
  awk -v windows="$windows" -v engaged="$1" -v channels="$channels" -v rate=$rate \
      -v gate=$gate -v hold=$hold -v filter=$filter -v mix=$mix -v loudEnd=$loudEnd -v loudAmp=$loudAmp '
    function tan(x) { return sin(x) / cos(x) }
    function db(x) { return 20 * log(x) / log(10) }
    function gainAt(level) { return level > threshold ? 10 ^ (0.95 * (threshold - level) / 20) : 1 }
    # Power gain of the gate at gain g for the tone of the current window.
    function power(g, re, im) { re = 1 - m * g * hr; im = -m * g * hi; return re * re + im * im }
    BEGIN {
      pi = atan2(0, -1)
      threshold = gate - 100; cutoff = filter * 10 + 1; m = mix / 100
      n = split(windows, line, "\n")
      for (k = 1; k <= n; ++k) {
        split(line[k], w, " ")
        f = w[4]; amp = w[5]
        t = 2 * pi * f / rate
        dc = db(sqrt(2 - 2 * cos(t)) / sqrt(1 - 1.998 * cos(t) + 0.998001))
        gain = 0
        if (engaged) {
          # H(s) = s^2 / (s^2 + 2 s + 1), s = j w, w = tan(pi f / rate) / tan(pi fc / rate)
          wn = tan(pi * f / rate) / tan(pi * cutoff / rate)
          dr = 1 - wn * wn; di = 2 * wn; dd = dr * dr + di * di
          hr = -wn * wn * dr / dd; hi = wn * wn * di / dd
          # The detector follows the mid signal: on a mono track, the mean with silence.
          mid = channels == 2 ? 1 : 0.5
          if (w[1] != "release")
            gain = 10 * log(power(gainAt(db(amp * mid)))) / log(10)
          else {
            # The 12 kHz tones peak at every odd sample: the loud one last at loudEnd - 1.
            c = 0.01 ^ (1 / (rate * hold * 0.001)); e = loudAmp * mid; held = 0; sum = 0
            for (i = loudEnd; i < w[3]; ++i) {
              d = i % 2 ? amp * mid : 0
              if (d > e) { e = (e - d) * exp(log(0.01) / (rate * 0.001)) + d; held = 0 }
              else if (held < int(rate * 0.01)) ++held
              else e = (e - d) * c + d
              if (i >= w[2]) sum += power(gainAt(db(e)))
            }
            gain = 10 * log(sum / (w[3] - w[2])) / log(10)
          }
        }
        printf "%s %.4f\n", w[1], dc + gain
      }
    }'
}

# Each channel's level change from the input against the expectation, within tol dB.
check() {
  local what=$1 render=$2 tol=$3
  paste -d ' ' <(levels "$out/input.wav") <(levels "$render") <(expected "$4") |
    awk -v what="$what" -v tol="$tol" '
    {
      # name input | name left right | name expected
      for (c = 4; c <= 5; ++c) {
        change = $c - $2
        ok = (change - $7) <= tol && ($7 - change) <= tol
        printf "%-8s %-6s %s: input %8.3f dB, output %8.3f dB, change %8.3f dB, expected %8.3f dB %s\n",
               what, $1, c == 4 ? "L" : "R", $2, $c, change, $7, ok ? "ok" : "FAIL"
        if (!ok) bad = 1
      }
      if (what == "engaged" && $1 == "quiet" && change > -10) { print "the quiet tone is not gated"; bad = 1 }
      if (what == "engaged" && $1 == "loud" && change < -1) { print "the loud tone does not pass"; bad = 1 }
    }
    END { exit bad }'
}

# With "Bypass" 0 every output sample is the input through the DC blocker:
# out[n] = 0.999 out[n-1] + in[n] - in[n-1], each sample within float rounding (both
# files pass through sox's 32-bit integers, steps of 2^-31). Ardour ramps its gain up
# over the first 4096 samples of a render; from 8192 on the rule holds.
check_dry_samples() {
  # sox ends its text lines with CR LF.
  paste -d ' ' <(sox -V1 "$out/input.wav" -t dat - | tr -d '\r' | grep -v '^;') \
               <(sox -V1 "$out/render-3.wav" -t dat - | tr -d '\r' | grep -v '^;') |
    awk '
    function abs(v) { return v < 0 ? -v : v }
    {
      # time in | time left right
      if (NR > 8192) {
        e = abs($4 - (0.999 * left + $2 - x)); if (e > worst) worst = e
        e = abs($5 - (0.999 * right + $2 - x)); if (e > worst) worst = e
        ++n
      }
      x = $2; left = $4; right = $5
    }
    END {
      printf "dry: %d samples, largest departure from the DC blocker %.3g\n", n, worst
      exit !(n > 150000 && worst < 1e-7)
    }'
}

echo "== levels"
status=0
check engaged "$out/render-2.wav" 0.02 1 || status=1
check dry "$out/render-3.wav" 0.01 0 || status=1
check_dry_samples || status=1
[ $status -eq 0 ] || exit 1
echo "ardour session round trip ok ($channels channel(s))"
