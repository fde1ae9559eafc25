#!/usr/bin/env bash
# Installs what is missing, builds the program, prepares the demo working folder and starts it.
#
# The working folder is demo/work: the program keeps its settings file, its marker file and its own
# files there, and finds its drives through demo/work/dosdevices (c: -> demo/drive_c).
set -euo pipefail
cd "$(dirname "$0")"
. tools/steps.sh

./tools/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
step "Configuring" "$BUILD_DIR/logs/configure.log" \
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "Building the program" "$BUILD_DIR/logs/build-program.log" \
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target vok2zem vok2zem-demo
BIN_DIR=$(cd "$BUILD_DIR" && pwd)

# The demo back office: C:\VOKDATEN (the default data folder) and C:\FILIALE2, the branch registry
# and the drive map. Written again when the month changed or a file of it is missing; settings and
# evaluations stay.
"$BIN_DIR/demo/vok2zem-demo" demo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start this from a desktop session (or under xvfb-run)." >&2
  exit 1
fi

cd demo/work
exec "$BIN_DIR/vok2zem"
