#!/bin/sh
# Hides, one at a time, each tool that finds the packages' Depends, as on a
# machine where it is not installed, and checks that cpack then stops with a
# message that names it and the script that installs it, and makes no
# package: a package without its Depends installs and then cannot start.
# Usage: check_deb_tools.sh BUILD_DIR
set -eu
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The tool leaves /usr/bin (and /bin, a link to it on Debian 12) only in a
# mount namespace of this test's own: an overlay whose upper layer on a
# tmpfs whites it out.
unshare --mount true 2>/dev/null || { echo "SKIP: no mount namespace without root" >&2; exit 77; }

status=0
# tool           what the message must name
for case in \
    "dpkg-shlibdeps dpkg-shlibdeps (package dpkg-dev)" \
    "file           file (package file)"; do
    tool="${case%% *}"
    expected="$(printf '%s\n' "${case#* }" | sed 's/^ *//')"
    out="$scratch/$tool"
    mkdir -p "$out/layers" "$out/packages"
    set +e
    unshare --mount --propagation private sh -eu -c '
        layers="$1"; tool="$2"; shift 2
        mount -t tmpfs x3f-layers "$layers"
        mkdir "$layers/upper" "$layers/work"
        mount -t overlay x3f-bin -o "lowerdir=/usr/bin,upperdir=$layers/upper,workdir=$layers/work" /usr/bin
        rm "/usr/bin/$tool"
        ! command -v "$tool" >/dev/null
        exec "$@"' sh "$out/layers" "$tool" \
        cpack --config "$build/CPackConfig.cmake" -B "$out/packages" >"$out/log" 2>&1
    result=$?
    set -e
    if [ "$result" -eq 0 ]; then
        echo "FAIL: without $tool, cpack succeeded" >&2
        status=1
    fi
    grep -qF "$expected" "$out/log" && grep -qF "scripts/package" "$out/log" || {
        echo "FAIL: without $tool, cpack does not say to install $expected with scripts/package:" >&2
        cat "$out/log" >&2
        status=1
    }
    for deb in "$out/packages"/*.deb; do
        [ -e "$deb" ] || continue
        echo "FAIL: without $tool, cpack made ${deb##*/} (Depends: $(dpkg-deb -f "$deb" Depends))" >&2
        status=1
    done
done
exit $status
