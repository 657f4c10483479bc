#!/bin/sh
# Builds the .deb packages from the build folder into a scratch folder and
# checks them as Debian's tools would: lintian must find nothing to say,
# down to its pedantic level, but for the overrides; the binaries must
# carry the hardening and no RUNPATH, and no shipped ELF file the
# compiler's name in a .comment section; each package must depend on the
# packages of every library its programs link to, and the command line's
# package must not pull in the window's libraries; the window recommends a
# font that draws Japanese, the command line none. Each package ships the
# README and the changelogs, a manual page in English and Japanese for
# each program, and a metainfo that names the programs it ships and no
# other; the window's carries its icon in every size.
# Usage: check_packages.sh BUILD_DIR SOURCE_DIR
set -eu
build="$1"
source_dir="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log"
    exit 1
}
set -- "$scratch"/*.deb
[ "$#" -ge 1 ] && [ -e "$1" ] || { echo "cpack made no package" >&2; exit 1; }

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# depends_on DEPENDS PACKAGE: whether the Depends field names PACKAGE, as
# itself or as one of alternatives, with or without a version.
depends_on() {
    printf '%s\n' "$1" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$2"
}

# library_package BINARY LIBRARY: the installed package that holds the
# LIBRARY that the loader finds for BINARY.
library_package() {
    path="$(ldd "$1" | sed -n "s|^[[:space:]]*\($2 => \)\{0,1\}\(/[^ ]*$2\) .*|\2|p")"
    [ -n "$path" ] || return 1
    # The loader may give /lib where the package database has /usr/lib, or
    # the other way round.
    for candidate in "$path" "${path#/usr}" "/usr$path"; do
        dpkg -S "$candidate" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return 0
    done
    return 1
}

# Everything lintian says is shown, and fails the test.
lintian --display-info --pedantic "$@" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error,warning,info,pedantic --display-info --pedantic "$@" >/dev/null 2>&1 ||
    fail "lintian has something to say"

for deb in "$@"; do
    package="$(dpkg-deb -f "$deb" Package)"
    depends="$(dpkg-deb -f "$deb" Depends)"
    echo "$package: Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB; Depends: $depends"
    root="$scratch/$package"
    dpkg-deb -x "$deb" "$root"
    doc="$root/usr/share/doc/$package"
    [ -s "$doc/copyright" ] || fail "$package has no copyright file"
    [ -s "$root/usr/share/lintian/overrides/$package" ] || fail "$package has no lintian overrides"
    # document in the package   its source
    while read -r document original; do
        zcat "$doc/$document" 2>/dev/null | cmp -s - "$source_dir/$original" ||
            fail "$package: usr/share/doc/$package/$document is not $original compressed"
    done <<DOCUMENTS
README.md.gz          README.md
changelog.gz          NEWS
changelog.Debian.gz   packaging/changelog
DOCUMENTS
    # The programs the metainfo says the package provides are the ones it ships.
    shipped="$(ls "$root/usr/bin" | sort)"
    provided="$(cat "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' | sort)"
    [ "$provided" = "$shipped" ] || fail "$package ships $(echo $shipped) but its metainfo provides $(echo $provided)"
    # Every ELF file, wherever it is: Debian strips .comment with the symbols.
    find "$root" -type f | while read -r file; do
        [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
        readelf -S -W "$file" | grep -q ' \.comment ' || continue
        echo "${file#"$root/"}"
    done >"$scratch/$package.comments"
    [ -s "$scratch/$package.comments" ] &&
        fail "$package ships ELF files with a .comment section: $(cat "$scratch/$package.comments")"
    for binary in "$root"/usr/bin/*; do
        name="${binary##*/}"
        for manuals in man1 ja/man1; do
            [ -s "$root/usr/share/man/$manuals/$name.1.gz" ] || fail "$name has no manual page in usr/share/man/$manuals"
        done
        dynamic="$(readelf -d "$binary")"
        headers="$(readelf -lh "$binary")"
        symbols="$(readelf --dyn-syms -W "$binary")"
        case "$dynamic" in *RUNPATH* | *RPATH*) fail "$name has a RUNPATH" ;; esac
        case "$dynamic" in *BIND_NOW*) ;; *) fail "$name is not linked with -z now" ;; esac
        case "$headers" in *GNU_RELRO*) ;; *) fail "$name is not linked with -z relro" ;; esac
        case "$headers" in *"DYN (Position-Independent Executable"*) ;; *) fail "$name is not PIE" ;; esac
        case "$symbols" in *__stack_chk_fail*) ;; *) fail "$name has no stack protector" ;; esac
        readelf -S "$binary" | grep -q '\.debug_info' && fail "$name is not stripped"
        for library in $(printf '%s\n' "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
            owner="$(library_package "$binary" "$library" || true)"
            if [ -z "$owner" ]; then
                fail "$name links to $library, which no installed package holds"
            elif ! depends_on "$depends" "$owner"; then
                fail "$package does not depend on $owner, whose $library $name links to"
            fi
        done
    done
done

# The icon for the menus and docks that draw no SVG, in each size.
icons="$scratch/x3f-timefix/usr/share/icons/hicolor"
[ -s "$icons/scalable/apps/x3f-timefix.svg" ] || fail "x3f-timefix has no scalable icon"
for size in 16 24 32 48 64 128 256; do
    png="$icons/${size}x$size/apps/x3f-timefix.png"
    case "$(file -b "$png")" in
        "PNG image data, $size x $size,"*) ;;
        *) fail "x3f-timefix: ${png#"$scratch/x3f-timefix/"} is not a $size x $size PNG: $(file -b "$png")" ;;
    esac
done

# Without a font for Japanese, Qt draws the window's Japanese texts as
# boxes; the command line's are drawn by the terminal.
cjk_fonts="fonts-ipafont-gothic fonts-japanese-gothic fonts-noto-cjk"
recommends_cjk_font() {
    for font in $cjk_fonts; do
        depends_on "$1" "$font" && return 0
    done
    return 1
}
gui="$(ls "$scratch"/x3f-timefix_*.deb)"
recommends_cjk_font "$(dpkg-deb -f "$gui" Recommends)" ||
    fail "x3f-timefix does not recommend a font for Japanese ($cjk_fonts)"
cli="$(ls "$scratch"/x3f-timefix-cli_*.deb)"
case "$(dpkg-deb -f "$cli" Depends)" in
    *libqt6gui* | *libqt6widgets* | *qpa* | *libx11* | *libgl*) fail "x3f-timefix-cli depends on more than Qt Core" ;;
    *libqt6core6*) ;;
    *) fail "x3f-timefix-cli does not depend on Qt Core" ;;
esac
recommends_cjk_font "$(dpkg-deb -f "$cli" Depends), $(dpkg-deb -f "$cli" Recommends)" &&
    fail "x3f-timefix-cli, which draws no text itself, pulls in a font"
exit $status
