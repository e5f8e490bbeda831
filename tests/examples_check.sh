#!/usr/bin/env bash
# Installs the built library into a staging folder, builds the examples
# against it with pkg-config and with CMake's find_package, and runs them
# against the platform simulator.
#   examples_check.sh BUILD_DIR SOURCE_DIR SGA_SIM
set -euo pipefail
build="$1"; source="$2"; sim="$3"
work="$(mktemp -d /tmp/sga-examples-XXXXXX)"
. "$source/tests/support/sim_helpers.sh"
cleanup() { stop_sim; rm -rf "$work"; }
trap cleanup EXIT

cmake --install "$build" --prefix "$work/stage" >/dev/null
# What only the Debian packages carry stays out of a plain install, and the
# manual pages name the documentation folder of this prefix.
if find "$work/stage" -path '*/lintian/*' -o -name 'changelog.Debian*' | grep .; then
  echo "a plain install holds the packages' own files (above)"; exit 1
fi
docdir="$(sed 's/-/\\-/g' <<<"$work/stage/share/doc")"
for page in man3/libsga.3.gz:libsga\\-dev/reference.md man1/sga-sim.1.gz:sga\\-tools/sga\\-sim.md; do
  gzip -dc "$work/stage/share/man/${page%%:*}" | grep -qF "$docdir/${page#*:}" ||
    { echo "${page%%:*} does not name $docdir/${page#*:}"; exit 1; }
done
# The library folder GNUInstallDirs chose (lib/<multiarch> on Debian).
libdir="$(dirname "$(cd "$work/stage" && find . -name libsga.so.1)")"
export PKG_CONFIG_PATH="$work/stage/$libdir/pkgconfig"

# pkg-config, with the README's plain line: sga.pc names the prefix it was
# installed to.
# The installed examples, with the helpers installed beside them.
examples="$work/stage/share/doc/libsga-dev/examples"
[ -f "$examples/sga_example.h" ] || { echo "sga_example.h is not installed in $examples"; exit 1; }
gcc -std=c99 -Wall -Wextra -Werror -pedantic "$examples/c/account_info.c" -I"$examples" -o "$work/account_info_pc" \
  $(pkg-config --cflags --libs sga) -pthread
g++ -std=c++17 -Wall -Wextra -Werror "$examples/cpp/account_info.cpp" -o "$work/account_info_cpp_pc" \
  $(pkg-config --cflags --libs sga)
# CMake package
cmake -S "$examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/stage" >/dev/null
cmake --build "$work/cmake-build" >/dev/null

# Each program runs with a private temporary folder against its own simulator.
private_library_env "$work"
export LD_LIBRARY_PATH="$work/stage/$libdir"
start_sim "$sim" "$work"
url="$sim_url"

"$work/account_info_pc" "$url" alice secret
# The installed tools find the library beside them without help.
env -u LD_LIBRARY_PATH "$work/stage/bin/sga" --version
"$work/cmake-build/account_info_cpp" "$url" alice secret
echo "examples built with pkg-config and find_package; both ran"
