#!/usr/bin/env bash
# Installs what is missing, builds the program, prepares the demo working folder and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"
BIN_DIR=$(cd "$BUILD_DIR" && pwd)

# The demo back office in demo/drive_c (drive C:, data folder C:\VOKDATEN) and the working folder
# demo/work. Written again only when the month has changed, so settings and evaluations stay.
"$BIN_DIR/demo/vok2zem-demo" demo

cd demo/work
exec "$BIN_DIR/vok2zem" "$@"
