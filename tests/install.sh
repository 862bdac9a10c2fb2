#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does, and
# checks that every installed file is where the desktop entry and the
# AppStream metadata say, that nothing else is installed, that both files
# validate, and that the installed program answers --version and --help
# with no display.
#   install.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail

build=${1:?usage: install.sh BUILD_DIR PROJECT_VERSION}
version=${2:?usage: install.sh BUILD_DIR PROJECT_VERSION}
for tool in desktop-file-validate appstreamcli xmllint readelf od; do
    command -v "$tool" >/dev/null || { echo "install: $tool is missing (scripts/setup installs it)"; exit 1; }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "install: $*"
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# The desktop entry: one, valid, and named by the application id.
shopt -s nullglob
entries=("$prefix"/share/applications/*.desktop)
((${#entries[@]} == 1)) || fail "expected one desktop entry, found ${#entries[@]}"
entry=${entries[0]}
id=$(basename "$entry" .desktop)
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
# Hints pass (two main categories are asked for on purpose); warnings do not.
grep -q ': warning:' <<<"$report" && fail "desktop-file-validate: $report"

key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Type)" = Application ] || fail "Type is $(key Type)"
[ "$(key Name)" = 抽奖平台 ] || fail "Name is $(key Name)"
[ -n "$(key Comment)" ] || fail "no English comment"
[ -n "$(key 'Comment\[zh_CN\]')" ] || fail "no Chinese comment"
[[ ";$(key Categories)" == *";Utility;"* ]] || fail "not in Utility: $(key Categories)"
[[ ";$(key Categories)" == *";Office;"* ]] || fail "not in Office: $(key Categories)"
exec_line=$(key Exec)
program=${exec_line%% *}
[[ "$program" != */* ]] || fail "Exec names a path, $program: the entry must work wherever it is installed"
[ -x "$prefix/bin/$program" ] || fail "Exec runs $program, which is not installed in bin/"
[ "$(key TryExec)" = "$program" ] || fail "TryExec $(key TryExec) is not $program"

# The icon the entry names, in every size, and nothing but what it names.
icon=$(key Icon)
[ -n "$icon" ] && [[ "$icon" != */* ]] || fail "Icon must be a theme name, not '$icon'"
expected=("bin/$program" "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml")
for size in 48 128 256; do
    png=share/icons/hicolor/${size}x${size}/apps/$icon.png
    expected+=("$png")
    [ -f "$prefix/$png" ] || fail "missing $png"
    read -r -a head <<<"$(od -An -tu1 -N24 -w24 "$prefix/$png")"
    [ "${head[*]:0:8}" = "137 80 78 71 13 10 26 10" ] || fail "$png is not a PNG"
    width=$(((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19]))
    height=$(((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23]))
    [ "${width}x${height}" = "${size}x${size}" ] || fail "$png is ${width}x${height}"
done
svg=share/icons/hicolor/scalable/apps/$icon.svg
expected+=("$svg")
[ -f "$prefix/$svg" ] || fail "missing $svg"
[ "$(xmllint --xpath 'local-name(/*)' "$prefix/$svg")" = svg ] || fail "$svg is not an SVG"

# The metadata: valid, for the same id, pointing at the same entry, program
# and icon, for this version.
meta=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$meta" ] || fail "no metadata share/metainfo/$id.metainfo.xml for the entry $id.desktop"
report=$(appstreamcli validate --no-net "$meta" 2>&1) || fail "appstreamcli: $report"
x() { xmllint --xpath "$1" "$meta"; }
[ "$(x 'string(/component/@type)')" = desktop-application ] || fail "not a desktop application"
[ "$(x 'string(/component/id)')" = "$id" ] || fail "metadata id $(x 'string(/component/id)'), not $id"
launchable=$(x 'string(/component/launchable[@type="desktop-id"])')
[ -f "$prefix/share/applications/$launchable" ] || fail "launchable $launchable is not installed"
binary=$(x 'string(/component/provides/binary)')
[ -x "$prefix/bin/$binary" ] || fail "provided binary $binary is not installed in bin/"
[ "$(x 'string(/component/icon[@type="stock"])')" = "$icon" ] || fail "metadata icon differs from the entry's"
[ -n "$(x 'normalize-space(/component/description)')" ] || fail "no description"
[[ "$(x 'string(/component/screenshots/screenshot[@type="default"]/image)')" == https://* ]] \
    || fail "no default screenshot"
[ "$(x 'string(/component/releases/release[1]/@version)')" = "$version" ] \
    || fail "latest release is $(x 'string(/component/releases/release[1]/@version)'), not $version"

# Exactly the files named above.
actual=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed files differ from those named:
$(diff <(echo "$wanted") <(echo "$actual") || true)"

# The installed program: no run path into the build, and --version and
# --help answered with no display.
if readelf -d "$prefix/bin/$program" | grep -E 'R(UN)?PATH' | grep -F "$build" >/dev/null; then
    fail "the installed program looks for libraries in the build folder"
fi
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version) \
    || fail "--version failed"
[ "$out" = "$program $version" ] || fail "--version says '$out'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --help | grep -- --version >/dev/null \
    || fail "--help failed"

echo "install: ${#expected[@]} files in place for $id $version"
