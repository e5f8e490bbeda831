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
