#!/bin/sh
# A plain `cmake --install` puts the programs, their documents and manual
# pages under the prefix, but not what only a Debian package carries: the
# Debian changelog and lintian's overrides.
# Usage: check_install.sh BUILD_DIR
set -eu
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/usr/local" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log"
    exit 1
}
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
share="$scratch/usr/local/share"
[ -x "$scratch/usr/local/bin/x3f-timefix-cli" ] || fail "no bin/x3f-timefix-cli"
[ -s "$share/man/man1/x3f-timefix-cli.1.gz" ] || fail "no English manual page"
[ -s "$share/doc/x3f-timefix-cli/README.md.gz" ] || fail "no README"
[ -e "$share/lintian" ] && fail "lintian's overrides installed: $(find "$share/lintian" -type f)"
found="$(find "$scratch" -name changelog.Debian.gz)"
[ -n "$found" ] && fail "the Debian changelog installed: $found"
exit "$status"
