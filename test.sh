#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Prints one line per step and
# the test summary; a failure is shown in full. The full output of each step stays in
# $BUILD_DIR/logs (VOK_VERBOSE=1 prints it as it comes).
set -euo pipefail
cd "$(dirname "$0")"
. tools/steps.sh

./tools/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
LOGS=$BUILD_DIR/logs
step "Configuring" "$LOGS/configure.log" \
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOK_WERROR=ON
step "Building" "$LOGS/build.log" cmake --build "$BUILD_DIR" -j"$(nproc)"

# The tests' windows are offscreen; Qt wants a private runtime folder for its sockets.
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vok-runtime.XXXXXX")
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

log=$LOGS/test.log
printf 'Testing ... '
start=$SECONDS
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-label-summary -j"$(nproc)" --timeout 300 \
  >"$log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  echo "done ($((SECONDS - start)) s)"
else
  echo "failed (full log: $log)"
  # Each failed test with its whole output, as ctest printed it after the result line.
  awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = /\*\*\*(Failed|Timeout|Exception|Not Run)/ }
       /^ *Start +[0-9]+: / { show = 0 }
       show' "$log"
fi
# The summary: passed and failed counts, the time, the tests that did not run or failed.
sed -n '/tests passed, /,$p' "$log" | grep -v '^$' || tail -n 20 "$log"
exit "$status"
