#!/bin/sh
# The window program's command line: an unknown option or an empty -I: is refused with the
# usage (status 2), and without a display it says so in Czech (status 1) instead of Qt's abort.
# Usage: window_command_line.sh PATH-TO-davkovna
set -u
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

err=$("$program" --bogus 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] || fail "--bogus: status $status"
printf '%s' "$err" | grep -q 'Neznámá volba --bogus' || fail "--bogus: $err"
printf '%s' "$err" | grep -q 'Použití: davkovna' || fail "--bogus without the usage: $err"

err=$("$program" -I: 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] || fail "-I:: status $status"
printf '%s' "$err" | grep -q 'chybí název souboru nastavení' || fail "-I:: $err"

err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1 >/dev/null); status=$?
[ "$status" -eq 1 ] || fail "no display: status $status ($err)"
printf '%s' "$err" | grep -q 'není k dispozici grafické prostředí' || fail "no display: $err"
echo ok
