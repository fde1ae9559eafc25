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

# run_tests TITLE LOG CTEST_ARGS...: ctest (behind the command in the array wrap, if any); one
# line for the run, each failed test with its whole output
# (as ctest printed it after the result line), then the summary: passed and failed counts, the
# time, the tests that did not run or failed. Sets status when the run failed.
status=0
wrap=()
run_tests() {
  local title=$1 log=$2 rc=0
  shift 2
  printf '%s ... ' "$title"
  local start=$SECONDS
  ${wrap[@]+"${wrap[@]}"} ctest --test-dir "$BUILD_DIR" --output-on-failure --no-label-summary -j"$(nproc)" --timeout 300 \
    "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then
    echo "done ($((SECONDS - start)) s)"
  else
    echo "failed (full log: $log)"
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = /\*\*\*(Failed|Timeout|Exception|Not Run)/ }
         /^ *Start +[0-9]+: / { show = 0 }
         show' "$log"
    status=$rc
  fi
  sed -n '/tests passed, /,$p' "$log" | grep -v '^$' || tail -n 20 "$log"
}

run_tests "Testing" "$LOGS/test.log"
# The window tests once more on X servers with a window manager, where focus and activation come
# later than offscreen: one Xvfb display per parallel test (the end-to-end test has its own).
spec=$(cd "$BUILD_DIR" && pwd)/xdisplays.json
wrap=(tools/xdisplays.sh "$(nproc)" "$spec")
run_tests "Testing the windows on X" "$LOGS/test-x.log" -L gui -LE e2e --resource-spec-file "$spec"
exit "$status"
