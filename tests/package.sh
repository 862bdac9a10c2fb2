#!/usr/bin/env bash
# Makes the Debian package from the build, as `cpack -G DEB` does from a
# build folder, and checks its name, version and contents, that it depends
# on the package of every library the program links and on what the program
# loads without linking, and that apt can satisfy it.
#   package.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail

build=${1:?usage: package.sh BUILD_DIR PROJECT_VERSION}
version=${2:?usage: package.sh BUILD_DIR PROJECT_VERSION}
for tool in cpack dpkg-deb dpkg-shlibdeps readelf apt-get; do
    command -v "$tool" >/dev/null || { echo "package: $tool is missing (scripts/setup installs it)"; exit 1; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
    echo "package: $*"
    exit 1
}

(cd "$build" && cpack -G DEB -B "$out/deb" >"$out/cpack.log" 2>&1) || fail "cpack failed: $(cat "$out/cpack.log")"
shopt -s nullglob
debs=("$out"/deb/*.deb)
((${#debs[@]} == 1)) || fail "expected one package, found ${#debs[@]}"
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = raffle ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
[ "$(basename "$deb")" = "raffle_${version}_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"

# Depends as one name per line, alternatives included.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | sed '/^$/d')
depends_on() { grep -qx "$1" <<<"$depends"; }

# Contents: what `cmake --install` puts under /usr, and nothing else.
dpkg-deb -x "$deb" "$out/root"
cmake --install "$build" --prefix "$out/usr-install/usr" >/dev/null
packaged=$(cd "$out/root" && find . -type f -printf '%P\n' | sort)
installed=$(cd "$out/usr-install" && find . -type f -printf '%P\n' | sort)
[ -n "$packaged" ] && [ "$packaged" = "$installed" ] || fail "contents differ from the install:
$(diff <(echo "$installed") <(echo "$packaged") || true)"
program=$out/root/usr/bin/raffle
[ -x "$program" ] || fail "no usr/bin/raffle"

# Every library the program links comes from a package it depends on.
while read -r lib; do
    # awk reads to the end: leaving early would end ldconfig with SIGPIPE,
    # which pipefail turns into a silent exit of this script.
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && !found {found = $NF} END {print found}')
    [ -n "$path" ] || fail "linked library $lib is not on this machine"
    # By its real file, or by the name ldconfig knows where /lib is not /usr/lib.
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | awk -F: 'NR == 1 {print $1}') || true
    [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | awk -F: 'NR == 1 {print $1}') || true
    [ -n "$owner" ] || fail "no installed package owns $lib ($path)"
    depends_on "$owner" || fail "links $lib from $owner, which is not a dependency: $(field Depends)"
done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
readelf -d "$program" | grep 'NEEDED.*libQt6Widgets' >/dev/null || fail "the packaged program does not link Qt Widgets"

# What Qt loads at run time without the program linking it.
depends_on qt6-qpa-plugins || fail "no dependency on Qt's platform plugins"
depends_on qt6-translations-l10n || fail "no dependency on Qt's translations"
depends_on fonts-noto-cjk || fail "no dependency on a CJK serif font"

# apt finds every dependency in the archive or on the machine.
report=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) \
    || fail "apt cannot install it: $report"
grep -q '^Inst raffle ' <<<"$report" || fail "apt would not install it: $report"

echo "package: $(basename "$deb"), depends on $(field Depends)"
