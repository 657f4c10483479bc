#!/bin/sh
# Two builds of one commit must give the same .deb files, byte for byte.
# The packages from the build folder under test are set beside those from
# a second build: of a copy of the sources at another path, whose files
# all have new times, built in the same place within them (moc names each
# header by its way from the build folder); the second is packaged at
# another time, with SOURCE_DATE_EPOCH set to the date the first took by
# default (the last commit's in a git checkout of its own, the last
# packaging/changelog entry's otherwise). The copy, without git, packaged
# without SOURCE_DATE_EPOCH takes the changelog's date.
# Usage: check_reproducible.sh BUILD_DIR SOURCE_DIR GENERATOR BUILD_TYPE CXX_COMPILER CXX_FLAGS HARDENING
set -eu
build="$(realpath "$1")"
source_dir="$(realpath "$2")"
generator="$3"
build_type="$4"
compiler="$5"
flags="$6"
hardening="$7"
case "$build" in
    "$source_dir"/*) inside="${build#"$source_dir"/}" ;;
    *) echo "SKIP: the build folder $build is not inside the sources $source_dir" >&2; exit 77 ;;
esac
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# package BUILD OUT [SOURCE_DATE_EPOCH]: the .deb files of BUILD in OUT.
package() {
    if [ "$#" -ge 3 ]; then
        SOURCE_DATE_EPOCH="$3" cpack --config "$1/CPackConfig.cmake" -B "$2" >"$2.log" 2>&1
    else
        env -u SOURCE_DATE_EPOCH cpack --config "$1/CPackConfig.cmake" -B "$2" >"$2.log" 2>&1
    fi || {
        cat "$2.log"
        exit 1
    }
}

# ar_time DEB: the time of the first member of DEB's ar archive, from its
# header: 8 bytes of magic, a 16-byte name, then 12 bytes of decimal time.
ar_time() {
    dd if="$1" bs=1 skip=24 count=12 2>/dev/null | tr -d ' '
}

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null || true)" = "$source_dir" ]; then
    expected="$(git -C "$source_dir" log -1 --format=%ct)"
    from="the last commit"
else
    expected="$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -STimestamp)"
    from="the last packaging/changelog entry"
fi
changelog_time="$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -STimestamp)"

package "$build" "$scratch/first"

# The copy: the sources without the build folders or git, every file and
# folder given the present time. -ffile-prefix-map hides where both are.
copy="$scratch/elsewhere/sources"
mkdir -p "$copy"
(cd "$source_dir" && find . -mindepth 1 -maxdepth 1 ! -name .git ! -name 'build*' ! -name "${inside%%/*}" -print) >"$scratch/entries"
(cd "$source_dir" && tar -cf - -T "$scratch/entries") | tar -xmf - -C "$copy"
second="$copy/$inside"
cmake -S "$copy" -B "$second" -G "$generator" \
    -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
    -DX3F_HARDENING="$hardening" -DX3F_BUILD_GUI=ON -DBUILD_TESTING=OFF -DX3F_BUILD_BENCHMARKS=OFF \
    >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
cmake --build "$second" >"$scratch/build.log" 2>&1 || { tail -n 40 "$scratch/build.log"; exit 1; }
package "$second" "$scratch/second" "$expected"
package "$second" "$scratch/no-git"

for deb in "$scratch"/first/*.deb; do
    name="${deb##*/}"
    [ "$(ar_time "$deb")" = "$expected" ] ||
        fail "$name is dated $(ar_time "$deb"), not $expected, the time of $from"
    [ "$(ar_time "$scratch/no-git/$name")" = "$changelog_time" ] ||
        fail "$name from sources without git is dated $(ar_time "$scratch/no-git/$name"), not $changelog_time, the time of the last packaging/changelog entry"
    other="$scratch/second/$name"
    [ -e "$other" ] || { fail "the second build made no $name"; continue; }
    cmp -s "$deb" "$other" && continue
    fail "two builds of the sources give two different $name; what differs:"
    for side in first second; do
        mkdir -p "$scratch/$side.x/$name/members"
        (cd "$scratch/$side.x/$name/members" && ar x "$scratch/$side/$name")
        dpkg-deb -R "$scratch/$side/$name" "$scratch/$side.x/$name/tree"
        dpkg-deb -c "$scratch/$side/$name" >"$scratch/$side.x/$name.list"
    done
    diff -rq "$scratch/first.x/$name" "$scratch/second.x/$name" >&2 || true
    diff "$scratch/first.x/$name.list" "$scratch/second.x/$name.list" >&2 || true
done
exit $status
