#!/bin/sh
# Starts the analysis engine of this engine root. The caller passes BZ_AUTH_TOKEN, BRISOLA_ENGINE_PORT,
# BRISOLA_ENGINE_LOG, BRISOLA_MODELS_DIR or BRISOLA_ALLOW_NO_MODELS and BRISOLA_ENGINE_WORK_DIR in
# the environment. The engine writes its jobs under its working folder: BRISOLA_ENGINE_WORK_DIR
# when given (an installed root is not writable), else the root.
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "${BRISOLA_ENGINE_WORK_DIR:-$root}" || exit 1
if [ -n "$BRISOLA_ENGINE_LOG" ] && [ -t 2 ]; then
    # Started by hand from a terminal: keep the engine's messages in the log the application reads.
    exec >>"$BRISOLA_ENGINE_LOG" 2>&1
fi
exec "$root/bin/BZServer" "$@"
