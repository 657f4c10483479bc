#!/bin/sh
# Renders each manual page as man does, with its warnings, and checks that
# the command line's page names every option that its --help lists.
# Usage: check_manuals.sh CLI MANUAL...
set -eu
cli="$1"
shift
status=0
for page in "$@"; do
    warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || { echo "FAIL: $page: $warnings" >&2; status=1; }
    [ -n "$(MANWIDTH=80 man -l "$page" 2>/dev/null)" ] || { echo "FAIL: $page renders nothing" >&2; status=1; }
done
for page in "$@"; do
    case "$page" in */x3f-timefix-cli.1*) ;; *) continue ;; esac
    rendered="$(MANWIDTH=80 man -l "$page" 2>/dev/null)"
    # "  -q, --quiet    Show..." gives --quiet; "  --dry-run  ..." gives --dry-run.
    for option in $(LANG=C.UTF-8 "$cli" --help | sed -n 's/^  \(-[a-z], \)\{0,1\}\(--[a-z-]*\).*/\2/p'); do
        printf '%s\n' "$rendered" | grep -q -- "$option" || {
            echo "FAIL: $page does not name $option" >&2
            status=1
        }
    done
    for exit_status in 0 1 2 130 141; do
        printf '%s\n' "$rendered" | grep -q "^       $exit_status\b" || {
            echo "FAIL: $page does not give exit status $exit_status" >&2
            status=1
        }
    done
done
exit $status
