#!/bin/sh
# Renders each manual page as man does for its language, with its warnings;
# checks that each page names every option that its program's --help lists
# and, for the command line, every exit status; and that each translated
# page has the sections, paragraphs and items of the English page it was
# translated from, so that it cannot lag behind it unseen; that no line is
# wider than 80 columns; and that each English page has a FILES section
# that names the runs folder, the Trash and the settings file.
# Usage: check_manuals.sh BIN_DIR MANUAL...
# Each MANUAL lies as installed: .../man/man1/NAME.1.gz or
# .../man/LANG/man1/NAME.1.gz, which is how man knows its language.
set -eu
bin="$1"
shift
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
render() {
    MANWIDTH=80 LC_ALL=C.UTF-8 man -E UTF-8 -l "$@"
}
# The macros that make a page's structure, one a line.
structure() {
    zcat -f "$1" | sed -n 's/^\.\(SH\|SS\|TP\|IP\|PP\|RS\|RE\)\b.*/\1/p'
}

for page in "$@"; do
    [ -s "$page" ] || { fail "$page is missing"; continue; }
    warnings="$(render --warnings "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$page: $warnings"
    rendered="$(render "$page" 2>/dev/null)"
    [ -n "$rendered" ] || { fail "$page renders nothing"; continue; }
    # Lines kept as written (an example) are not filled to the width either:
    # no line may be wider than the terminal, a wide character counting two.
    widest="$(printf '%s\n' "$rendered" | LC_ALL=C.UTF-8 wc -L)"
    [ "$widest" -le 80 ] || fail "$page has a line of $widest columns"

    program="${page##*/}"
    program="${program%.1.gz}"
    [ -x "$bin/$program" ] || { fail "$page: no program $bin/$program"; continue; }
    help="$(LANG=C.UTF-8 "$bin/$program" --help 2>/dev/null)"
    # "  -q, --quiet    Show..." gives "-q, --quiet"; "  --dry-run  ..." gives
    # "--dry-run".
    options="$(printf '%s\n' "$help" | sed -n 's/^  \(\(-[a-zA-Z], \)\{0,1\}--[a-z-]*\).*/\1/p')"
    [ -n "$options" ] || fail "$program --help lists no option"
    printf '%s\n' "$options" | while read -r option; do
        printf '%s\n' "$rendered" | grep -qF -- "$option" || { echo "FAIL: $page does not name $option" >&2; exit 1; }
    done || status=1
    # "  130  stopped by Ctrl+C" under "Exit status:" gives 130; the command
    # line's page gives at least the statuses scripts may count on.
    statuses="$(printf '%s\n' "$help" | sed -n '/^Exit status:/,/^$/s/^  \([0-9][0-9]*\) .*/\1/p')"
    case "$program" in
        x3f-timefix-cli)
            [ -n "$statuses" ] || fail "$program --help lists no exit status"
            statuses="$(printf '%s\n' $statuses 0 1 2 130 141 | sort -un)"
            ;;
    esac
    for exit_status in $statuses; do
        printf '%s\n' "$rendered" | grep -q "^       $exit_status\b" || fail "$page does not give exit status $exit_status"
    done

    # Each English page's FILES section names the files the program keeps.
    case "$page" in
        */man/man1/*)
            files="$(printf '%s\n' "$rendered" | sed -n '/^FILES$/,/^[A-Z]/p')"
            for file in x3f-timefix/runs/ .local/share/Trash/ .config/x3f-timefix/x3f-timefix.conf; do
                printf '%s\n' "$files" | grep -qF -- "$file" || fail "$page: no FILES section naming $file"
            done
            ;;
    esac
    case "$page" in
        */man/man1/*) ;;
        */man/*/man1/*)
            english="${page%/man/*/man1/*}/man/man1/${page##*/}"
            [ "$(structure "$page")" = "$(structure "$english")" ] ||
                fail "$page is not laid out as $english, which it translates:
$(structure "$english" | tr '\n' ' ')
$(structure "$page" | tr '\n' ' ')"
            ;;
    esac
done
exit $status
