#!/usr/bin/env bash
# Measures the metronome against the music in the real application, as a user hears it: the song of
# app-session.sh plays in the chart editor and then in the stems studio (stems panned right, the
# metronome left) into the null sink, and measure-metronome-app.py puts each click against its
# beat in the tempo file and against the song's true beat. Not a test: it clicks at fixed places
# of the window (app-session.sh). Takes the song's length twice, in real time, and about a minute
# per minute of song to measure.
# Usage: [KEEP_WORK=1] tests/editor/listen/measure-metronome-app.sh [build-dir] [sink-rate] [bars]
#   build-dir defaults to build (with the app and BZServer built), sink-rate to 44100, bars to 75
#   (three minutes at 100 BPM); KEEP_WORK keeps the recordings and the library folder.
# Exits with 1 when a player's clicks were not all within 10 ms of their beats.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
rate=${2:-44100}
bars=${3:-75}
. "$here/app-session.sh"

seconds=$(python3 -c "print(int($song_seconds + 8))")
record() { # file x y: records while the button at x y plays the song through
    record_start "$1"
    click "$2" "$3" "$seconds"
    record_stop
}
record "$work/editor.wav" "${editor_play[@]}"
open_stems_studio
pan() { # x y direction: a drag far past the knob's end
    xdotool mousemove "$1" "$2" mousedown 1
    for s in 10 20 40 60 80 100 130 160 200; do xdotool mousemove $(($1 + $3 * s)) "$2"; sleep 0.05; done
    xdotool mouseup 1
    sleep 0.3
}
for y in 226 310 394 479; do pan 436 "$y" 1; done # every stem hard right
pan 436 647 -1      # the metronome hard left
click 272 615       # and heard
record "$work/stems.wav" "${stems_play[@]}"

ffmpeg -v error -y -i "$folder/$title.wav" -ar "$rate" -c:a pcm_f32le "$work/source.wav"
ffmpeg -v error -y -i "$folder/Stems/vocals.wav" -i "$folder/Stems/drums.wav" -i "$folder/Stems/bass.wav" \
    -i "$folder/Stems/other.wav" -filter_complex "amix=inputs=4:normalize=0" -ar "$rate" -c:a pcm_f32le \
    "$work/stems-source.wav"
status=0
python3 "$here/measure-metronome-app.py" measure "$work/editor.wav" "$work/source.wav" "$tempo" editor \
    "$work/song-beats.txt" || status=1
python3 "$here/measure-metronome-app.py" measure "$work/stems.wav" "$work/stems-source.wav" "$tempo" stems \
    "$work/song-beats.txt" || status=1
exit $status
