#!/bin/sh
# Starts the analysis engine in the engine root. The caller passes BZ_AUTH_TOKEN, BRISOLA_ENGINE_PORT,
# BRISOLA_ENGINE_LOG and BRISOLA_MODELS_DIR or BRISOLA_ALLOW_NO_MODELS in the environment.
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root" || exit 1
if [ -n "$BRISOLA_ENGINE_LOG" ] && [ -t 2 ]; then
    # Started by hand from a terminal: keep the engine's messages in the log the application reads.
    exec >>"$BRISOLA_ENGINE_LOG" 2>&1
fi
exec "$root/bin/BZServer" "$@"
