#!/usr/bin/env bash
# Measures dropouts in the real application, as a user hears them: the song of app-session.sh
# plays through in the chart editor and then in the stems studio while stress-ng keeps every
# processor busy, and in the editor again while the key changes 20 times between C and D; each
# recording of the null sink is searched for runs of exact silence inside the sound
# (measure-silence.py). Not a test: it clicks at fixed places of the window (app-session.sh).
# Takes about twice the song's length plus two minutes, in real time. Needs stress-ng as well.
# Usage: [KEEP_WORK=1] [PARTS="editor keys stems"] tests/editor/listen/measure-dropouts-app.sh
#            [build-dir] [sink-rate] [bars] [limit-ms]
#   build-dir defaults to build (with the app and BZServer built), sink-rate to 44100, bars to 75
#   (three minutes at 100 BPM), limit-ms to 10; KEEP_WORK keeps the recordings; PARTS chooses
#   what is measured.
# Exits with 1 when a recording holds a silent run longer than the limit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
rate=${2:-44100}
bars=${3:-75}
limit=${4:-10}
parts=" ${PARTS:-editor keys stems} "
command -v stress-ng >/dev/null || { echo "stress-ng is missing" >&2; exit 2; }
. "$here/app-session.sh"

stress=
stress_start() {
    setsid stress-ng --cpu "$(nproc)" --quiet &
    stress=$!
    pids+=($stress)
}
stress_stop() {
    kill "$stress" 2>/dev/null && wait "$stress" 2>/dev/null || true
}
# The recording of the song runs on a few seconds after its last bar.
through=$(python3 -c "import sys; sys.path.insert(0, '$here'); from listenwav import read_channels
rate, channels = read_channels(sys.argv[1]); print(int(len(channels[0]) / rate + 5))" "$folder/$title.wav")
played() { # file x y: records while the button at x y plays the song through, every processor busy
    record_start "$1"
    stress_start
    click "$2" "$3" 10
    # The sound server's own figures: what it holds of the stream and what its sink adds.
    pactl list sink-inputs | grep -i latency | tr -s ' \t\n' ' ' >"$1.latency" || true
    sleep $((through - 10))
    stress_stop
    record_stop
}

status=0
if [[ $parts == *" editor "* ]]; then
    played "$work/editor.wav" "${editor_play[@]}"
    echo "chart editor, $(nproc) processors busy (the server's latency:$(cat "$work/editor.wav.latency")):"
    python3 "$here/measure-silence.py" "$work/editor.wav" "$limit" "$folder/$title.wav" || status=1
fi

if [[ $parts == *" keys "* ]]; then
    # Play starts the song (again, after the first part); the key alternates every three seconds.
    record_start "$work/keys.wav"
    click "${editor_play[@]}" 3
    for i in $(seq 20); do
        click "${key_menu[@]}" 0.7
        if [ $((i % 2)) = 1 ]; then click "${key_d[@]}" 2.3; else click "${key_c[@]}" 2.3; fi
    done
    click "${editor_play[@]}" 1 # pause
    record_stop
    echo "chart editor, 20 key changes:"
    python3 "$here/measure-silence.py" "$work/keys.wav" "$limit" || status=1
fi

if [[ $parts == *" stems "* ]]; then
    open_stems_studio
    played "$work/stems.wav" "${stems_play[@]}"
    ffmpeg -v error -y -i "$folder/Stems/vocals.wav" -i "$folder/Stems/drums.wav" -i "$folder/Stems/bass.wav" \
        -i "$folder/Stems/other.wav" -filter_complex "amix=inputs=4:normalize=0" -ar "$rate" -c:a pcm_f32le \
        "$work/stems-source.wav"
    echo "stems studio, $(nproc) processors busy (the server's latency:$(cat "$work/stems.wav.latency")):"
    python3 "$here/measure-silence.py" "$work/stems.wav" "$limit" "$work/stems-source.wav" || status=1
fi
exit $status
