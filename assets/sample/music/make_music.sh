#!/bin/sh
# Synthesises the sample production's music with sox and encodes it with
# lame: 24 bars at 120 bpm (48 s), A minor, Am F C G.
#
#   assets/sample/music/make_music.sh [OUTPUT.mp3]
#
# The MP3 is committed next to this script, so a build never needs sox or
# lame; run this only to change the track. The description's bar:beat times
# assume 120 bpm and 4 beats per bar (one bar = 2 s).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/sample.mp3"}
for tool in sox lame; do
  command -v "$tool" >/dev/null 2>&1 || { echo "make_music.sh: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

rate=44100
# -R: the same noise every run, so the drums (and the MP3) repeat exactly.
S="sox -R"
gen() { $S -n -r $rate -c 1 -b 16 "$@"; }

# --- one-bar building blocks (a bar is 2.000 s) -----------------------------

# Kick: a pitch sweep 160 -> 45 Hz that dies in 0.3 s, padded to one beat.
gen kick_hit.wav synth 0.3 sine 160-45 fade q 0.002 0.3 0.28 pad 0 0.2
$S kick_hit.wav kick_bar.wav repeat 3

# Snare: band-passed noise with a 190 Hz body, on beats 2 and 4.
gen snare_noise.wav synth 0.18 noise gain -6 highpass 900 lowpass 7000 fade q 0.001 0.18 0.17
gen snare_body.wav synth 0.18 sine 190-150 fade q 0.001 0.18 0.15
$S -m -v 0.8 snare_noise.wav -v 0.5 snare_body.wav snare_hit.wav pad 0 0.32
gen beat_rest.wav trim 0 0.5
$S beat_rest.wav snare_hit.wav beat_rest.wav snare_hit.wav snare_bar.wav

# Snare roll: sixteen hits, rising from soft to loud, for the bar before a drop.
$S snare_hit.wav roll_hit.wav trim 0 0.125
$S roll_hit.wav roll_bar.wav repeat 15 fade t 1.8 gain -4

# Hats: a short closed hat on every eighth, an open one on the off-beats.
gen hat_closed.wav synth 0.03 noise gain -6 highpass 8000 fade q 0.001 0.03 0.028 pad 0 0.22
gen hat_open.wav synth 0.2 noise gain -9 highpass 6500 fade q 0.001 0.2 0.19 pad 0 0.05
$S hat_closed.wav hat_open.wav hat_pair.wav
$S hat_pair.wav hat_bar.wav repeat 3

gen rest_bar.wav trim 0 2

# Per chord: bass root (Hz), pad triad, and the arpeggio's four notes.
chord() {
  name=$1 root=$2 p1=$3 p2=$4 p3=$5 a1=$6 a2=$7 a3=$8 a4=$9
  # Bass: pumping eighths of a filtered saw, ducked on the beat.
  gen "bass_$name.wav" synth 0.25 sawtooth "$root" gain -8 lowpass 500 lowpass 900 \
      fade q 0.03 0.25 0.08 repeat 7
  # Pad: three detuned saws, softened, with slow attack.
  $S -n -r $rate -c 3 -b 16 "pad3_$name.wav" synth 2 sawtooth "$p1" sawtooth "$p2" sawtooth "$p3"
  $S "pad3_$name.wav" "pad_$name.wav" remix - gain -12 lowpass 1400 lowpass 1800 tremolo 4 20 fade t 0.25 2 0.4
  # Arpeggio: sixteenths of a square lead over the chord.
  for i in 1 2 3 4; do
    eval f=\$a$i
    gen "arp_${name}_$i.wav" synth 0.125 square "$f" gain -8 lowpass 3000 fade q 0.003 0.125 0.1
  done
  $S arp_${name}_1.wav arp_${name}_2.wav arp_${name}_3.wav arp_${name}_4.wav \
     arp_${name}_3.wav arp_${name}_2.wav arp_${name}_1.wav arp_${name}_2.wav \
     arp_${name}_3.wav arp_${name}_4.wav arp_${name}_3.wav arp_${name}_4.wav \
     arp_${name}_1.wav arp_${name}_3.wav arp_${name}_4.wav arp_${name}_2.wav "arp_$name.wav"
}
chord Am 55.00  220.00 261.63 329.63  440.00 523.25 659.26 880.00
chord F  43.65  174.61 220.00 261.63  349.23 440.00 523.25 698.46
chord C  65.41  261.63 329.63 392.00  523.25 659.26 783.99 1046.50
chord G  49.00  196.00 246.94 293.66  392.00 493.88 587.33 783.99

# --- arrangement -----------------------------------------------------------
# bars 1-4 intro (pads, hats from bar 3), 5-8 kick and bass, 9-12 snare and
# arpeggio, 13-16 break (pads and arpeggio, a snare roll in bar 16),
# 17-22 everything, 23-24 outro (pads and arpeggio fading out).
chords="Am F C G"
name_of() {
  i=$(( ($1 - 1) % 4 + 1 ))
  set -- $chords
  eval echo \$$i
}

kick="" snare="" hat="" bass="" pad="" arp=""
bar=1
while [ $bar -le 24 ]; do
  c=$(name_of $bar)
  on() { [ $bar -ge $1 ] && [ $bar -le $2 ]; }
  if on 5 12 || on 17 23; then kick="$kick kick_bar.wav"; else kick="$kick rest_bar.wav"; fi
  if on 9 12 || on 17 22; then snare="$snare snare_bar.wav"
  elif [ $bar -eq 16 ]; then snare="$snare roll_bar.wav"
  else snare="$snare rest_bar.wav"; fi
  if on 3 12 || on 17 22; then hat="$hat hat_bar.wav"; else hat="$hat rest_bar.wav"; fi
  if on 5 12 || on 17 22; then bass="$bass bass_$c.wav"; else bass="$bass rest_bar.wav"; fi
  pad="$pad pad_$c.wav"
  if on 9 24; then arp="$arp arp_$c.wav"; else arp="$arp rest_bar.wav"; fi
  bar=$((bar + 1))
done

for t in kick snare hat bass pad arp; do
  eval files=\$$t
  $S $files "track_$t.wav"
done

# The volumes sum below 1 so the mix cannot clip before it is normalised.
# Pads swell in over the first 3 s; the last two bars fade out.
$S -m -v 0.30 track_kick.wav -v 0.18 track_snare.wav -v 0.08 track_hat.wav \
      -v 0.18 track_bass.wav -v 0.14 track_pad.wav -v 0.10 track_arp.wav mix.wav \
   fade t 3 48 4 norm -1 channels 2

lame --quiet -b 112 -m j --tt "Kelvanto sample" --ta "Kelvanto" mix.wav "$out"
echo "make_music.sh: wrote $out"
