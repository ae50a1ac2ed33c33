#!/bin/sh
# Fits the tuned values of analysis-engine/models (chord emission and transition weights, key weights) on
# songs rendered with the fitting sound font (TimGM6mb) only, and writes them back into that folder.
# The reporting sound font stays out of the fit; `engine_accuracy` prints both columns afterwards.
# The jazz tunes are part of the fit (--standards, 10 by default); three songs are rendered at a time.
#   analysis-engine/scripts/fit-models.sh [build folder] [songs]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build"}
songs=${2:-32}
cmake --build "$build" --target engine_accuracy
exec env BRISOLA_MODELS_DIR="$root/analysis-engine/models" "$build/bench/engine_accuracy" --fit --songs "$songs" --jobs 3
