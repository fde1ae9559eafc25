#!/usr/bin/env bash
# End to end: the real program under Xvfb in a scratch working folder with a generated back office,
# driven by X key events as a user types them: the evaluation menu, the evaluation window, F2, the
# period, F2, the run, Esc, Esc, "Beenden ". Afterwards ZEMART must hold what a Perl XBase script
# computes from the journals itself. After the run, in the same dialog, the ways a run must not
# start or not be taken for done are tried (each in a function of its own below).
#
# usage: evaluation_e2e.sh VOK2ZEM VOK2ZEM_DEMO ZEMART_EXPECT_PL
set -euo pipefail

program=$1
demo=$2
expect=$3

# xdg-open is what the program's mail hand-off runs: the set-up installs it (below, a stand-in
# takes its place so that no mail program opens).
for tool in Xvfb xdotool perl xdg-open; do
  command -v "$tool" > /dev/null || { echo "$tool is missing"; exit 1; }
done

scratch=$(mktemp -d /tmp/vok-e2e-XXXXXX)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [ -n "${DISPLAY:-}" ] && command -v import > /dev/null; then
    import -display "$DISPLAY" -window root "$scratch/failure.png" 2> /dev/null &&
      cp "$scratch/failure.png" /tmp/vok-e2e-failure.png && echo "screenshot: /tmp/vok-e2e-failure.png"
  fi
  exit 1
}

# The demo: drive C: with the back office in C:\VOKDATEN (the default data folder), four months up
# to May 2024.
"$demo" --lines 6000 --seed 3 --until 2024-05 --months 4 "$scratch/demo" > /dev/null
data="$scratch/demo/drive_c/VOKDATEN"
work="$scratch/demo/work"
# Drive A:, where the export goes by default, is a folder of the scratch area.
mkdir -p "$scratch/demo/drive_a"
ln -s ../../drive_a "$work/dosdevices/a:"
export_file="$scratch/demo/drive_a/VOK2ZEM.TXT"

# A display of our own: Xvfb picks a free number and writes it to fd 3.
exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$scratch/display")"
unset QT_QPA_PLATFORM

# Waits until a window whose name matches $1 is visible; prints its id.
wait_window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | tail -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_gone() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "$1" > /dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
zemart_stamp() { stat -c %.9Y.%s "$data/ZEMART.DBF" 2> /dev/null || true; }
# Keys go to the window that has the focus, as a user's keyboard does (XTEST).
keys() {
  xdotool key --delay 60 "$@"
  sleep 0.3
}

# Waits for the message box titled TITLE and answers it with KEY; fails with WHY when none comes.
answer_box() {
  local box
  box=$(wait_window "$1") || fail "$3"
  xdotool windowfocus --sync "$box" 2> /dev/null || true
  keys "$2"
}

# From the program's main window (it has just started): menu "Auswertung", its first item, the
# evaluation window; F2, the new-evaluation dialog; the period FROM to TO (DDMMYYYY) typed over the
# proposal.
new_evaluation_dialog() {
  main_window=$(wait_window "VOK->ZEM") || fail "the main window did not appear"
  sleep 1
  # Without a window manager nobody gives the new window the keyboard focus: as a user's click would.
  xdotool windowfocus --sync "$main_window"
  keys alt+a Return
  wait_window "ZEM:" > /dev/null || fail "the evaluation window did not appear"
  sleep 0.5
  keys F2
  wait_window "Auswertung neu" > /dev/null || fail "the new-evaluation dialog did not appear"
  sleep 0.5
  xdotool type --delay 60 "$1"
  keys Return
  xdotool type --delay 60 "$2"
  sleep 0.3
}

# The mail hand-off's opener: a stand-in first on the program's PATH records its arguments.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n' "$scratch/xdg-open.args" > "$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"

(cd "$work" && export PATH="$scratch/bin:$PATH" && exec "$program") > "$scratch/program.log" 2>&1 &
program_pid=$!
new_evaluation_dialog 01032024 31032024
before_run=$(zemart_stamp)
keys F2

# The run's end: a completed run writes the export file by itself (once the export is connected);
# until then, ZEMART has changed and stays as it is for two seconds.
for _ in $(seq 600); do
  [ -e "$export_file" ] && break
  now=$(zemart_stamp)
  if [ "$now" != "$before_run" ]; then
    sleep 2
    [ "$now" = "$(zemart_stamp)" ] && break
  fi
  sleep 0.1
done
[ -e "$export_file" ] || [ "$(zemart_stamp)" != "$before_run" ] || fail "the run did not end"
sleep 0.5

# An impossible date: F2 starts no run. The German message box appears (its title names the
# problem; its text names the field), Enter closes it, and the export file of the run before and
# ZEMART stay byte for byte as they were.
case_impossible_date() {
  [ -e "$export_file" ] || fail "the run before wrote no export file"
  cp "$export_file" "$scratch/export.before"
  cp "$data/ZEMART.DBF" "$scratch/zemart.before"
  # After a run the cursor stands at the start of "Auswahl: vom": the day is typed over.
  xdotool type --delay 60 "34"
  sleep 0.3
  keys F2
  answer_box "^Ungültiger Zeitraum$" Return "no message on an impossible date"
  wait_gone "^Ungültiger Zeitraum$" || fail "the message box did not close"
  # A run started by mistake would have emptied ZEMART by now.
  sleep 1
  cmp -s "$export_file" "$scratch/export.before" || fail "the export file changed"
  cmp -s "$data/ZEMART.DBF" "$scratch/zemart.before" || fail "ZEMART changed"
  wait_window "Auswertung neu" > /dev/null || fail "the new-evaluation dialog is gone"
  echo "an impossible date started no run; the export file and ZEMART are unchanged"
}
case_impossible_date

keys Escape
wait_gone "Auswertung neu" || fail "the new-evaluation dialog did not close"
keys Escape
wait_gone "ZEM:" || fail "the evaluation window did not close"

# "Email versenden" in the help menu starts xdg-open with the one argument mailto: and the intake
# address of the settings (the default placeholder in a new working folder), and no message.
case_mail_handoff() {
  keys alt+h e
  for _ in $(seq 50); do [ -s "$scratch/xdg-open.args" ] && break; sleep 0.1; done
  [ -s "$scratch/xdg-open.args" ] || fail "the mail hand-off did not start xdg-open"
  [ "$(cat "$scratch/xdg-open.args")" = "mailto:daten@zem-institut.example" ] ||
    fail "xdg-open got: $(cat "$scratch/xdg-open.args")"
  sleep 2
  if xdotool search --onlyvisible --name "^Email Versand:$" > /dev/null 2>&1; then
    fail "the mail hand-off told of a failure"
  fi
  echo "the mail hand-off started xdg-open mailto:daten@zem-institut.example"
}
case_mail_handoff

# "Beenden ", the last item of the first menu: the program ends without a question.
keys alt+a Up Return
for _ in $(seq 100); do kill -0 "$program_pid" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2> /dev/null; then fail "the program did not end"; fi
wait "$program_pid" || fail "the program ended with an error: $(tail -n3 "$scratch/program.log")"
program_pid=

# ZEMART against the journals, record by record.
out=$(perl "$expect" "$data" 20240301 20240331 "" 0 0 MLAGER) || fail "the check script failed"
expected=$(grep -a '^EXP ' <<< "$out" | cut -c5- || true)
got=$(grep -a '^GOT ' <<< "$out" | cut -c5- || true)
[ -n "$expected" ] || fail "the journals hold no line of the period"
if [ "$expected" != "$got" ]; then
  diff <(echo "$expected") <(echo "$got") | head -n 10
  fail "ZEMART differs from the journals"
fi
echo "ZEMART holds $(wc -l <<< "$got") records, as the journals call for"

# A run that a write error ends (the data folder full: the file size limit of the program stands
# in for a small disk): the box "Datenträger voll" in plain words, Abbrechen, and no question
# whether to end the program; the run is not taken for done. The export file of the run before
# stays byte for byte, ZEMART is left empty and carries no mark of an unfinished run, and the log
# of the error box names the German cause.
case_run_error() {
  cp "$export_file" "$scratch/export.before"
  # Half of what the March run wrote: the four months' run needs more.
  local limit_kb=$(( $(stat -c %s "$data/ZEMART.DBF") / 2048 ))
  [ "$limit_kb" -ge 4 ] || limit_kb=4
  rm -f "$work/QRXERROR.LOG"
  (cd "$work" && trap '' XFSZ && ulimit -f "$limit_kb" && exec "$program") \
    > "$scratch/program2.log" 2>&1 &
  program_pid=$!
  new_evaluation_dialog 01022024 31052024
  keys F2
  local box
  box=$(wait_window "^Datenträger voll$") || fail "no box for the full data folder"
  [ -z "${E2E_SHOTS:-}" ] || import -display "$DISPLAY" -window root "$E2E_SHOTS/run_error.png"
  xdotool windowfocus --sync "$box" 2> /dev/null || true
  keys a
  wait_gone "^Datenträger voll$" || fail "the box did not close"
  sleep 1.5
  if xdotool search --onlyvisible --name "^Programm Ende:$" > /dev/null 2>&1; then
    fail "a full disk asked whether to end the program"
  fi
  cmp -s "$export_file" "$scratch/export.before" || fail "the failed run changed the export file"
  grep -a -q "Beschreibung:  Datenträger voll" "$work/QRXERROR.LOG" ||
    fail "the error log does not name the full disk"
  wait_window "Auswertung neu" > /dev/null || fail "the new-evaluation dialog is gone"
  keys Escape
  wait_gone "Auswertung neu" || fail "the new-evaluation dialog did not close"
  keys Escape
  wait_gone "ZEM:" || fail "the evaluation window did not close"
  keys alt+a Up Return
  for _ in $(seq 100); do kill -0 "$program_pid" 2> /dev/null || break; sleep 0.1; done
  if kill -0 "$program_pid" 2> /dev/null; then fail "the program did not end"; fi
  wait "$program_pid" || true
  program_pid=
  # The record count in ZEMART's header (bytes 5-8, little-endian) and the run's mark.
  local count
  count=$(od -An -tu4 -j4 -N4 "$data/ZEMART.DBF" | tr -d ' ')
  [ "$count" = 0 ] || fail "the failed run left $count records in ZEMART"
  [ ! -e "$data/ZEMART.RUN" ] || fail "the failed run left ZEMART marked as being filled"
  echo "a run that a full data folder ended was reported as failed; the export file is unchanged"
}
case_run_error

# A run by keys over an index of another table with the same key (the delivery notes' LDAT.NTX
# copied over the invoices' RDDAT.NTX): the index leads to invoice lines its keys do not describe.
# The runtime error box names the damaged index in the back office's words; the run is not taken
# for done, the export file of the run before stays byte for byte and ZEMART is left empty.
case_run_foreign_index() {
  cp "$export_file" "$scratch/export.before"
  cp "$data/RDDAT.NTX" "$scratch/RDDAT.NTX.sound"
  cp "$data/LDAT.NTX" "$data/RDDAT.NTX"
  rm -f "$work/QRXERROR.LOG"
  (cd "$work" && exec "$program") > "$scratch/program3.log" 2>&1 &
  program_pid=$!
  new_evaluation_dialog 01032024 31032024
  keys F2
  answer_box "^Laufzeitfehler$" a "no runtime error box for the foreign index"
  answer_box "^Programm Ende:$" n "Abbrechen did not ask whether to end the program"
  wait_gone "^Programm Ende:$" || fail "the question did not close"
  sleep 1.5
  [ -z "${E2E_SHOTS:-}" ] || import -display "$DISPLAY" -window root "$E2E_SHOTS/foreign_index.png"
  cmp -s "$export_file" "$scratch/export.before" || fail "the failed run changed the export file"
  grep -a -q 'Beschreibung:  Datei  \[ C:\\VOKDATEN\\RDDAT.NTX \]  fehlt oder fehlerhaft!' \
    "$work/QRXERROR.LOG" || fail "the error log does not name the damaged index"
  grep -a -q 'starten Sie zuerst  \[VOK\]  zur Reorganisation' "$work/QRXERROR.LOG" ||
    fail "the error log does not ask for the reorganisation"
  wait_window "Auswertung neu" > /dev/null || fail "the new-evaluation dialog is gone"
  keys Escape
  wait_gone "Auswertung neu" || fail "the new-evaluation dialog did not close"
  keys Escape
  wait_gone "ZEM:" || fail "the evaluation window did not close"
  keys alt+a Up Return
  for _ in $(seq 100); do kill -0 "$program_pid" 2> /dev/null || break; sleep 0.1; done
  if kill -0 "$program_pid" 2> /dev/null; then fail "the program did not end"; fi
  wait "$program_pid" || true
  program_pid=
  local count
  count=$(od -An -tu4 -j4 -N4 "$data/ZEMART.DBF" | tr -d ' ')
  [ "$count" = 0 ] || fail "the failed run left $count records in ZEMART"
  cp "$scratch/RDDAT.NTX.sound" "$data/RDDAT.NTX"
  echo "a run over an index of another table was reported as failed; the export file is unchanged"
}
case_run_foreign_index
