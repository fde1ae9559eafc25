#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the program need (on a minimal
# system about 300 packages: 0.8 GB installed, and 0.2 GB in apt's download cache until
# 'apt-get clean'). Only missing packages are fetched: a prepared machine pays nothing and needs
# no root.
#
#   tools/install-deps.sh          what ./run.sh and ./test.sh need
#   tools/install-deps.sh --fuzz   also clang and its fuzzer runtime for the libFuzzer build
#
# Installing needs root: run it as root, or as a user who may use sudo.
# Output is one line per step; apt's own output goes to a log whose tail is shown on failure.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-translations-l10n fonts-liberation
  libxcb1-dev  # whether a window manager runs, asked of the X server
  libdbd-xbase-perl  # the independent DBF/NTX reader the table tests compare with
  xvfb xauth xdotool  # the end-to-end test: a virtual display and real key events
  openbox x11-utils  # the window tests on X: a window manager, and xprop to see it is up
  poppler-utils       # pdftotext: the printed pages read back
  cups-daemon cups-client  # a private print scheduler with PDF queues for the print tests
  xdg-utils  # xdg-open: the program's mail hand-off ("Email versenden") opens the mail program
)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

wanted=("${PACKAGES[@]}")
for arg in "$@"; do
  case "$arg" in
    --fuzz) wanted+=("${FUZZ_PACKAGES[@]}") ;;
    *)
      echo "usage: $0 [--fuzz]" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Root, or sudo that works (without a password, or with one typed at a terminal).
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 &&
    { sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v; }; }; then
    as_root=(sudo)
  else
    echo "Missing Debian packages (${missing[*]}): installing them needs root, so run this" \
      "as root or as a user who may use sudo, or have an administrator run" \
      "'apt-get install --no-install-recommends ${missing[*]}'." >&2
    exit 1
  fi
fi

log=$(mktemp "${TMPDIR:-/tmp}/vok-install-deps.XXXXXX.log")

# step TITLE COMMAND...: one line for the step; on failure the log's tail, and the log is kept.
step() {
  local title=$1
  shift
  printf '%s ... ' "$title"
  if "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >>"$log" 2>&1; then
    echo "done"
  else
    echo "failed"
    echo "--- last lines of $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
  fi
}

step "Updating the package lists" apt-get update
step "Installing ${#missing[@]} packages (${missing[*]})" \
  apt-get install -y --no-install-recommends "${missing[@]}"
rm -f "$log"
