#!/usr/bin/env bash
# Installs what is missing, builds the program, prepares the demo working folder and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"

echo "The program itself is not built yet."
