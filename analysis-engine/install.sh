#!/bin/sh
# Installs the analysis engine into an engine root:
#   analysis-engine/install.sh <engine-root> <BZServer binary or build folder>
# e.g. analysis-engine/install.sh ~/.local/share/Brisola/Engine/BrisolaEngine.bundle/Contents/Resources build
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
root="${1:?usage: install.sh <engine-root> <BZServer binary or build folder>}"
from="${2:?usage: install.sh <engine-root> <BZServer binary or build folder>}"
if [ -d "$from" ]; then
    from="$from/analysis-engine/BZServer"
fi
if [ ! -x "$from" ]; then
    echo "install.sh: no BZServer program at $from; build the analysis-engine target first." >&2
    exit 1
fi
mkdir -p "$root/bin" "$root/scripts" "$root/models"
# Copy to a temporary name first so a running engine keeps its binary until the rename.
cp "$from" "$root/bin/.BZServer.new"
mv -f "$root/bin/.BZServer.new" "$root/bin/BZServer"
cp "$here/models/"*.json "$root/models/"
cp "$here/scripts/BZRunServer.sh" "$root/scripts/BZRunServer.sh"
chmod 755 "$root/scripts/BZRunServer.sh" "$root/bin/BZServer"
