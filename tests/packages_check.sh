#!/usr/bin/env bash
# Builds the Debian packages of this build with CPack, checks their contents
# and dependencies with dpkg-deb, unpacks them into a scratch root and builds
# and runs the C example there with the plain pkg-config line.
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
runtime="$work/out/libsga1_${version}_${arch}.deb"
dev="$work/out/libsga-dev_${version}_${arch}.deb"
tools="$work/out/sga-tools_${version}_${arch}.deb"
for deb in "$runtime" "$dev" "$tools"; do [ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work/out")"; done

contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
expect_file() { contents "$1" | grep -qx "$2" || fail "$(basename "$1") lacks $2"; }
expect_no_file() { ! contents "$1" | grep -q "$2" || fail "$(basename "$1") holds $2"; }
depends() { dpkg-deb -f "$1" Depends; }
expect_depends() { depends "$1" | grep -Eq "$2" || fail "$(basename "$1") Depends '$(depends "$1")' lacks $2"; }

expect_file "$runtime" "/usr/lib/libsga.so.$version"
expect_file "$runtime" "/usr/lib/libsga.so.1"
expect_no_file "$runtime" "include/sga.h"
expect_depends "$runtime" "libcurl4"
expect_depends "$runtime" "libjsoncpp"
expect_depends "$runtime" "libssl3"
expect_file "$dev" "/usr/include/sga.h"
expect_file "$dev" "/usr/lib/libsga.so"
expect_file "$dev" "/usr/lib/pkgconfig/sga.pc"
expect_file "$dev" "/usr/lib/cmake/sga/sgaConfig.cmake"
expect_file "$dev" "/usr/share/man/man3/libsga.3"
expect_file "$dev" "/usr/share/doc/libsga-dev/reference.md"
expect_depends "$dev" "libsga1 \(= $version\)"
expect_file "$tools" "/usr/bin/sga"
expect_file "$tools" "/usr/bin/sga-sim"
expect_file "$tools" "/usr/share/man/man1/sga.1"
expect_file "$tools" "/usr/share/man/man1/sga-sim.1"
expect_depends "$tools" "libsga1 \(>?= $version\)"
expect_depends "$tools" "libedit2"
expect_depends "$tools" "libcpp-httplib"
[ "$(dpkg-deb -f "$runtime" Package)" = libsga1 ] || fail "libsga1 is named $(dpkg-deb -f "$runtime" Package)"

# A scratch root holding the three packages, as a clean machine would.
root="$work/root"
for deb in "$runtime" "$dev" "$tools"; do dpkg-deb -x "$deb" "$root"; done
"$root/usr/bin/sga" --version | grep -qx "sga $version" || fail "sga --version"
"$root/usr/bin/sga-sim" --version | grep -qx "sga-sim $version" || fail "sga-sim --version"
export PKG_CONFIG_PATH="$root/usr/lib/pkgconfig"
# shellcheck disable=SC2046
cc "$source/examples/c/account_info.c" -o "$work/account_info" $(pkg-config --cflags --libs sga) -pthread

private_library_env "$work"
start_sim "$root/usr/bin/sga-sim" "$work" || fail "the packaged simulator did not start"
LD_LIBRARY_PATH="$root/usr/lib" "$work/account_info" "$sim_url" alice secret >"$work/example.log" 2>&1 ||
  { cat "$work/example.log"; fail "the example built from the packages failed"; }
echo "libsga1, libsga-dev and sga-tools: contents and dependencies as expected; the example built and ran from them"
