#!/usr/bin/env bash
# Runs a command with N virtual X displays, each an Xvfb screen of 1024 x 768 with openbox as its
# window manager (focus and activation then come from a window manager, as on a desktop):
#
#   tools/xdisplays.sh N SPEC COMMAND...
#
# SPEC is written as a CTest resource file that offers the displays as the resource "display"
# (id: the display number), so that `ctest --resource-spec-file SPEC` gives each window test a
# display of its own. The displays end with the command; its status is the script's.
set -euo pipefail

count=$1 spec=$2
shift 2
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vok-xdisplays.XXXXXX")
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

ids=()
for ((i = 0; i < count; i++)); do
  # Xvfb picks a free display number and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display$i" \
    >"$scratch/xvfb$i.log" 2>&1 &
  pids+=($!)
done
for ((i = 0; i < count; i++)); do
  for _ in $(seq 100); do
    [ -s "$scratch/display$i" ] && break
    sleep 0.1
  done
  id=$(tr -dc '0-9' <"$scratch/display$i")
  [ -n "$id" ] || { echo "Xvfb did not start: $(cat "$scratch/xvfb$i.log")" >&2; exit 1; }
  DISPLAY=:$id openbox --sm-disable >"$scratch/openbox$i.log" 2>&1 &
  pids+=($!)
  ids+=("$id")
done

{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
  sep=
  for id in "${ids[@]}"; do
    printf '%s{"id": "%s", "slots": 1}' "$sep" "$id"
    sep=', '
  done
  printf ']}]}\n'
} >"$spec"

# openbox is up once it has set its check window on the root.
for id in "${ids[@]}"; do
  for _ in $(seq 100); do
    DISPLAY=:$id xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
done

status=0
"$@" || status=$?
exit "$status"
