#!/usr/bin/env bash
# Peak memory and time of the engine for one long song, render and stems, each on a fresh engine.
# Usage: bench/engine/long-song-memory.sh <build dir> [minutes] ["render stems"]   (needs ffmpeg and curl)
#        bench/engine/long-song-memory.sh <build dir> --quick   each job once on a 10-second song (the tests)
# Fails when a job does not answer 200.
set -euo pipefail
build=$(realpath "${1:?build directory}")
minutes=${2:-60}
jobs=${3:-render stems}
if [ "$minutes" = --quick ]; then seconds=10; else seconds=$((minutes * 60)); fi
root=$(realpath "$(dirname "$0")/../../analysis-engine")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song="$work/song.wav"
ffmpeg -v error -f lavfi -i "sine=frequency=220:sample_rate=44100" -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -t "$seconds" "$song"
echo "song: ${seconds} s, $(du -m "$song" | cut -f1) MB WAV"
# One hour before the decode was streamed: when the overflow was reported, and once the int sizes were
# mended (the song still decoded whole at its own rate, the stems held whole).
declare -A before=([render]="5.3 GB when reported, 2.79 GB before streaming"
                   [stems]="6.9 GB when reported, 6.64 GB before streaming")
declare -A target=([render]="1 GB" [stems]="2 GB")
failed=0
for job in $jobs; do
    mkdir -p "$work/root"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    (cd "$work/root" && BZ_AUTH_TOKEN=bench BRISOLA_ENGINE_PORT=$port BRISOLA_MODELS_DIR="$root/models" \
        exec "$build/analysis-engine/BZServer") >"$work/engine.log" 2>&1 &
    engine=$!
    for _ in $(seq 100); do curl -s -o /dev/null -H "X-BZ-Token: bench" "http://127.0.0.1:$port/" && break; sleep 0.1; done
    start=$(date +%s.%N)
    status=$(curl -s -o "$work/reply" -w '%{http_code}' -H "X-BZ-Token: bench" -F "job_id=bench-$job" \
        -F "audio=@$song" "http://127.0.0.1:$port/api/$job")
    end=$(date +%s.%N)
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$engine/status")
    kill "$engine"; wait "$engine" 2>/dev/null || true
    printf '%-6s HTTP %s  %6.1f s  peak %5.2f GB  (1 hour before: %s; target: under %s)\n' "$job" "$status" \
        "$(awk "BEGIN { print $end - $start }")" "$(awk "BEGIN { print $peak / 1048576 }")" "${before[$job]}" "${target[$job]}"
    [ "$status" = 200 ] || { failed=1; cat "$work/reply" "$work/engine.log" >&2; }
done
exit "$failed"
