# Sourced by test.sh and run.sh: one line per step, the step's full output in a log file.
#
#   step TITLE LOG COMMAND...   prints "TITLE ... done (12 s)"; on failure "failed", then what the
#                               log says about the failure, and ends the script with its status.
# VOK_VERBOSE=1 shows every command's own output instead.

# The part of a log that tells why a step failed: the compiler's message from ninja's first
# FAILED line on, CMake's errors, or else the log's last lines.
step_failure() {
  local log=$1
  if grep -q '^FAILED: ' "$log"; then
    sed -n '/^FAILED: /,$p' "$log" | head -n 200
  elif grep -q '^CMake Error' "$log"; then
    sed -n '/^CMake Error/,$p' "$log" | head -n 200
  else
    tail -n 40 "$log"
  fi
}

step() {
  local title=$1 log=$2
  shift 2
  if [ "${VOK_VERBOSE:-0}" = 1 ]; then
    "$@"
    return
  fi
  mkdir -p "$(dirname "$log")"
  printf '%s ... ' "$title"
  local start=$SECONDS status=0
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "done ($((SECONDS - start)) s)"
  else
    echo "failed (full log: $log)"
    step_failure "$log" >&2
    exit "$status"
  fi
}
