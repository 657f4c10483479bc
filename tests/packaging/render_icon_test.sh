#!/bin/sh
# The build-time icon renderer: each size it is asked for comes out as a PNG
# of that size in the hicolor layout, and an icon it cannot draw whole fails
# the build with no PNG left behind for the install to pick up.
# Usage: render_icon_test.sh RENDERER ICON.svg
set -eu
renderer="$1"
icon="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

sizes="16 24 32 48 64 128 256"
# shellcheck disable=SC2086
"$renderer" "$icon" "$scratch/icons" $sizes || fail "the icon could not be rendered"
for size in $sizes; do
    png="$scratch/icons/${size}x$size/apps/x3f-timefix.png"
    case "$(file -b "$png")" in
        "PNG image data, $size x $size,"*) ;;
        *) fail "${png#"$scratch/"} is not a $size x $size PNG: $(file -b "$png")" ;;
    esac
done

ns='xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="8"'
printf 'not an image\n' >"$scratch/text.svg"
printf '<svg %s><rect width="8" height="8"' "$ns" >"$scratch/truncated.svg"
printf '<svg %s><rect width="8" height="8" fill="url(#nowhere)"/></svg>' "$ns" >"$scratch/dangling-paint.svg"
printf '<svg %s><use xlink:href="#nowhere"/></svg>' "$ns" >"$scratch/dangling-use.svg"
cp "$icon" "$scratch/x3f-timefix.svg"
case=0
while read -r source arguments why; do
    case=$((case + 1))
    out="$scratch/out-$case"
    # shellcheck disable=SC2086
    if "$renderer" "$scratch/$source" "$out" $(echo "$arguments" | tr , " ") 2>"$scratch/log"; then
        fail "$source $arguments ($why) was rendered"
    fi
    [ -s "$scratch/log" ] || fail "$source $arguments ($why) failed without a word"
    [ -z "$(find "$out" -name '*.png' 2>/dev/null)" ] || fail "$source $arguments ($why) left a PNG"
done <<CASES
text.svg            16        not XML
truncated.svg       16        a document cut short
dangling-paint.svg  16        a fill that names no gradient
dangling-use.svg    16        a use of an element that is not there
missing.svg         16        no such file
x3f-timefix.svg     16,0      no pixels
x3f-timefix.svg     16,-16    a negative size
x3f-timefix.svg     16,16px   a size that is not a number
x3f-timefix.svg     16,100000 a size far beyond any icon's
CASES
exit $status
