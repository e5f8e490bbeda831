#!/usr/bin/env bash
# Builds the Debian packages of this build with CPack, checks their contents,
# control files and dependencies with dpkg-deb, runs lintian on them, the
# -dbgsym .ddebs too (no error and no warning may remain), installs, removes and purges them in a scratch
# dpkg database, and builds and runs the C example from the unpacked packages
# with pkg-config.
#   packages_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"; source="$2"
work="$(mktemp -d /tmp/sga-packages-XXXXXX)"
. "$source/tests/support/sim_helpers.sh"
cleanup() { stop_sim; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "packages: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
version="$(sed -n 's/^#define SGA_VERSION_STRING "\(.*\)"$/\1/p' "$source/include/sga.h")"
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
lib="/usr/lib/$multiarch"
one_deb() {  # package name: the path of its one .deb
  local found=("$work/out/$1_${version}-"*"_${arch}.deb")
  [ "${#found[@]}" -eq 1 ] && [ -f "${found[0]}" ] || fail "not one $1 package in: $(ls "$work/out")"
  echo "${found[0]}"
}
runtime="$(one_deb libsga1)"
dev="$(one_deb libsga-dev)"
tools="$(one_deb sga-tools)"
debian_version="$(dpkg-deb -f "$runtime" Version)"

contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
expect_file() { contents "$1" | grep -qx "$2" || fail "$(basename "$1") lacks $2"; }
expect_no_file() { ! contents "$1" | grep -q "$2" || fail "$(basename "$1") holds $2"; }
depends() { dpkg-deb -f "$1" Depends; }
expect_depends() { depends "$1" | grep -Eq "$2" || fail "$(basename "$1") Depends '$(depends "$1")' lacks $2"; }
control_files() { dpkg-deb --ctrl-tarfile "$1" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' '; }

expect_file "$runtime" "$lib/libsga.so.$version"
expect_file "$runtime" "$lib/libsga.so.1"
expect_no_file "$runtime" "include/sga.h"
expect_depends "$runtime" "libcurl4"
expect_depends "$runtime" "libjsoncpp"
expect_depends "$runtime" "libssl3"
# The ldconfig trigger and the symbols file, no maintainer scripts.
[ "$(control_files "$runtime")" = "control md5sums shlibs symbols triggers " ] ||
  fail "libsga1's control files are: $(control_files "$runtime")"
dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./triggers | grep -qx "activate-noawait ldconfig" || fail "no ldconfig trigger"
symbols="$(dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./symbols)"
[ "$(grep -c '@Base 1.0.0$' <<<"$symbols")" -eq "$(grep -c . "$build/exports/names.txt")" ] ||
  fail "the symbols file does not list every export: $symbols"
while read -r name; do grep -q "^ $name@Base " <<<"$symbols" || fail "symbols lacks $name"; done <"$build/exports/names.txt"
expect_file "$dev" "/usr/include/sga.h"
expect_file "$dev" "$lib/libsga.so"
expect_file "$dev" "$lib/pkgconfig/sga.pc"
expect_file "$dev" "$lib/cmake/sga/sgaConfig.cmake"
expect_file "$dev" "/usr/share/man/man3/libsga.3.gz"
expect_file "$dev" "/usr/share/doc/libsga-dev/reference.md"
expect_file "$dev" "/usr/share/doc/libsga-dev/examples/sga_example.h"
expect_file "$dev" "/usr/share/doc/libsga-dev/changelog.gz"
expect_depends "$dev" "libsga1 \(= $debian_version\)"
expect_file "$tools" "/usr/bin/sga"
expect_file "$tools" "/usr/bin/sga-sim"
expect_file "$tools" "/usr/share/man/man1/sga.1.gz"
expect_file "$tools" "/usr/share/man/man1/sga-sim.1.gz"
expect_file "$tools" "/usr/share/doc/sga-tools/sga-sim.md"
expect_depends "$tools" "libsga1 \(>?= $debian_version\)"
expect_depends "$tools" "libedit2"
expect_depends "$tools" "libmicrohttpd12"
for deb in "$runtime" "$dev" "$tools"; do
  package="$(dpkg-deb -f "$deb" Package)"
  expect_file "$deb" "/usr/share/doc/$package/changelog.Debian.gz"
  expect_file "$deb" "/usr/share/doc/$package/copyright"
  expect_no_file "$deb" "^/usr/lib/lib"
done
[ "$(dpkg-deb -f "$runtime" Package)" = libsga1 ] || fail "libsga1 is named $(dpkg-deb -f "$runtime" Package)"
# The debug information is in the -dbgsym packages, by build id; their doc
# folder is the package's they belong to.
ddebs=()
for package in libsga1 sga-tools; do
  dbgsym=("$work/out/$package-dbgsym_"*.ddeb)
  [ -f "${dbgsym[0]}" ] || fail "no $package-dbgsym package"
  ddebs+=("${dbgsym[0]}")
  contents "${dbgsym[0]}" | grep -q '^/usr/lib/debug/.build-id/.*\.debug$' || fail "$package-dbgsym holds no debug file"
  dpkg-deb -c "${dbgsym[0]}" | grep -q " \./usr/share/doc/$package-dbgsym -> $package\$" ||
    fail "$package-dbgsym's doc folder is no link to $package's"
done
# The manual pages name the packages' documentation folders.
for page in man3/libsga.3.gz:libsga\\-dev/reference.md man1/sga-sim.1.gz:sga\\-tools/sga\\-sim.md; do
  deb="$dev"; [[ "$page" == man1/* ]] && deb="$tools"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/${page%%:*}" | gzip -dc | grep -qF "/usr/share/doc/${page#*:}" ||
    fail "${page%%:*} does not name /usr/share/doc/${page#*:}"
done

# lintian: every error and warning fails, in the .debs and the .ddebs alike
# (the packages' own overrides, each with its reason, are applied).
lintian --tag-display-limit 0 --fail-on error,warning "$runtime" "$dev" "$tools" "${ddebs[@]}" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian reports errors or warnings"; }
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi

# Installed, removed and purged in a scratch dpkg database: nothing is left,
# and removing leaves no package in state "config-files".
admin="$work/dpkg-root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"; : >"$admin/available"
scratch_dpkg() { dpkg --root="$work/dpkg-root" --force-depends --force-script-chrootless "$@" >>"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg $*"; }; }
scratch_dpkg -i "$runtime" "$dev" "$tools"
[ -f "$work/dpkg-root$lib/libsga.so.1" ] || fail "dpkg -i did not install libsga.so.1"
scratch_dpkg -r sga-tools libsga-dev libsga1
left="$(dpkg-query --admindir="$admin" -W -f '${Package} ${Status}\n' 2>/dev/null | grep -v ' not-installed$' || true)"
[ -z "$left" ] || fail "after dpkg -r: $left"
scratch_dpkg --purge sga-tools libsga-dev libsga1
files="$(cd "$work/dpkg-root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*')"
[ -z "$files" ] || fail "left after purge: $files"

# A scratch root holding the three packages, as a clean machine would.
root="$work/root"
for deb in "$runtime" "$dev" "$tools"; do dpkg-deb -x "$deb" "$root"; done
"$root/usr/bin/sga" --version | head -n1 | grep -qx "sga $version" || fail "sga --version"
# The library the packaged sga loaded is the packaged one (its RUNPATH).
"$root/usr/bin/sga" --version | sed -n 2p | grep -qx "libsga $version ($root$lib/libsga.so.$version)" ||
  fail "sga --version names another library: $("$root/usr/bin/sga" --version)"
"$root/usr/bin/sga-sim" --version | grep -qx "sga-sim $version" || fail "sga-sim --version"
export PKG_CONFIG_PATH="$root$lib/pkgconfig"
# Canonical paths in the package's sga.pc; the unpacked tree is used by
# moving the prefix.
[ "$(pkg-config --variable=includedir sga)" = /usr/include ] || fail "sga.pc includedir $(pkg-config --variable=includedir sga)"
[ "$(pkg-config --variable=libdir sga)" = "$lib" ] || fail "sga.pc libdir $(pkg-config --variable=libdir sga)"
# shellcheck disable=SC2046
cc "$root/usr/share/doc/libsga-dev/examples/c/account_info.c" -I"$root/usr/share/doc/libsga-dev/examples" \
  -o "$work/account_info" $(pkg-config --define-variable=prefix="$root/usr" --cflags --libs sga) -pthread

private_library_env "$work"
start_sim "$root/usr/bin/sga-sim" "$work" || fail "the packaged simulator did not start"
LD_LIBRARY_PATH="$root$lib" "$work/account_info" "$sim_url" alice secret >"$work/example.log" 2>&1 ||
  { cat "$work/example.log"; fail "the example built from the packages failed"; }
echo "libsga1, libsga-dev and sga-tools: contents, control files and dependencies as expected, lintian clean" \
  "(the two -dbgsym packages too)," \
  "nothing left after purge; the example built and ran from them"
