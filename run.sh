#!/usr/bin/env bash
# Installs what is missing, builds the program, prepares the demo working folder and starts it.
#
# The working folder is demo/work: the program keeps its settings file, its marker file and its own
# files there, and finds its drives through demo/work/dosdevices (c: -> demo/drive_c).
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)" --target vok2zem

# The demo drive C: with the default data folder, and the working folder that maps it.
mkdir -p demo/drive_c/VOKDATEN demo/work/dosdevices
ln -sfn ../../drive_c demo/work/dosdevices/c:

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start this from a desktop session (or under xvfb-run)." >&2
  exit 1
fi

cd demo/work
exec "../../$BUILD_DIR/vok2zem"
