#!/usr/bin/env bash
# check-install.sh BUILD-DIR: installs the build into a temporary prefix, as a packager or a
# user would (cmake --install), and checks what a desktop and a shell get from it: both
# programs, the desktop file (desktop-file-validate), the icon, the manual pages, the bash
# completion, and that the desktop file's Exec line starts the window with its settings in
# $XDG_CONFIG_HOME/davkovna/davkovna.ini, the folder created on the first start.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD-DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/davkovna bin/davkovna-cli share/applications/davkovna.desktop \
         share/icons/hicolor/scalable/apps/davkovna.svg \
         share/bash-completion/completions/davkovna-cli \
         share/man/man1/davkovna.1 share/man/man1/davkovna-cli.1 \
         share/man/cs/man1/davkovna.1 share/man/cs/man1/davkovna-cli.1; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done

desktop=$prefix/share/applications/davkovna.desktop
desktop-file-validate "$desktop" || fail "the desktop file does not validate"
grep -qx 'Categories=Office;Finance;' "$desktop" || fail "categories"
grep -q "^TryExec=$prefix/bin/davkovna\$" "$desktop" || fail "TryExec names another program"

# The manual pages are made from --help: Czech text, Czech headings.
grep -qF 'Použití: davkovna\-cli' "$prefix/share/man/man1/davkovna-cli.1" || fail "man page text"
grep -q '^\.SH POPIS' "$prefix/share/man/man1/davkovna-cli.1" || fail "man page headings"
if command -v man >/dev/null; then
  MANPATH=$prefix/share/man man davkovna-cli 2>/dev/null | grep -q 'export-faktur' ||
    fail "man davkovna-cli shows no page"
  # The Czech page, under a Czech UTF-8 locale, with its háčky.
  LANG=cs_CZ.UTF-8 LC_ALL=C.UTF-8 MANPATH=$prefix/share/man man -L cs davkovna-cli 2>/dev/null |
    grep -q 'Použití' || fail "man -L cs davkovna-cli shows no Czech letters"
fi

# The completion offers the commands the installed program has.
completion=$(PATH=$prefix/bin:$PATH bash -c "
  source '$prefix/share/bash-completion/completions/davkovna-cli'
  COMP_WORDS=(davkovna-cli exp); COMP_CWORD=1; _davkovna_cli; echo \"\${COMPREPLY[*]}\"
  COMP_WORDS=(davkovna-cli export-faktur --de); COMP_CWORD=2; _davkovna_cli; echo \"\${COMPREPLY[*]}\"
  COMP_WORDS=(davkovna-cli table ''); COMP_CWORD=2; _davkovna_cli; echo \"\${COMPREPLY[*]}\"")
[ "$completion" = $'export-faktur\n--decimal\ndump info' ] || fail "completion: $completion"

# The Exec line, unquoted as the desktop entry rules say (string escapes, then the Exec
# quoting), run with a stand-in for the window that records its arguments.
mv "$prefix/bin/davkovna" "$prefix/bin/davkovna.real"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/args"\n' "$prefix" > "$prefix/bin/davkovna"
chmod +x "$prefix/bin/davkovna"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
mapfile -t argv < <(python3 - "$exec_line" <<'PY'
import sys
value = sys.argv[1]
# string escapes of the desktop entry format
out, i = "", 0
while i < len(value):
    if value[i] == "\\" and i + 1 < len(value):
        out += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
        i += 2
    else:
        out += value[i]; i += 1
# the Exec quoting: double-quoted arguments, with \" \` \$ \\ inside
args, cur, quoted, i, started = [], "", False, 0, False
while i < len(out):
    c = out[i]
    if quoted:
        if c == "\\" and i + 1 < len(out) and out[i + 1] in '"`$\\':
            cur += out[i + 1]; i += 2; continue
        if c == '"':
            quoted = False
        else:
            cur += c
    elif c == '"':
        quoted = started = True
    elif c == " ":
        if started or cur: args.append(cur)
        cur, started = "", False
    else:
        cur += c
    i += 1
if started or cur: args.append(cur)
print("\n".join(args))
PY
)
home=$prefix/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME= "${argv[@]}"
[ "$(cat "$prefix/args")" = "-I:$home/.config/davkovna/davkovna.ini" ] ||
  fail "the Exec line passed: $(cat "$prefix/args")"
[ -d "$home/.config/davkovna" ] || fail "the settings folder was not created"
HOME=$home XDG_CONFIG_HOME="$prefix/my config" "${argv[@]}"
[ "$(cat "$prefix/args")" = "-I:$prefix/my config/davkovna/davkovna.ini" ] ||
  fail "with XDG_CONFIG_HOME the Exec line passed: $(cat "$prefix/args")"
mv "$prefix/bin/davkovna.real" "$prefix/bin/davkovna"

# The installed window answers --help and --version without a display.
"$prefix/bin/davkovna" --version | grep -q '^davkovna [0-9]' || fail "davkovna --version"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/davkovna" --help | grep -q 'Použití: davkovna' ||
  fail "davkovna --help"
echo "Installation: programs, desktop file, icon, manual pages and completion are in place."
