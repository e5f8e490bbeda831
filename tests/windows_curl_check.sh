#!/usr/bin/env bash
# The Windows build's own libcurl, as sga.dll links it (static, Schannel,
# zlib): tests/windows_curl_answers.c, a folded first header line on a
# handle that carried an answer before, under Wine's heap checks, and
# answers in gzip and deflate.
#
#   tests/windows_curl_check.sh SOURCE_DIR THIRD_PARTY_PREFIX
set -euo pipefail
top="$1" prefix="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
i686-w64-mingw32-gcc-posix -std=c99 -O1 -Wall -Wextra -Werror -DCURL_STATICLIB -I "$prefix/include" \
  "$top/tests/windows_curl_answers.c" "$prefix/lib/libcurl.a" "$prefix/lib/libz.a" \
  -lws2_32 -lwinmm -ladvapi32 -lcrypt32 -lbcrypt -static -o "$work/curl_answers.exe"
(cd "$work" && "$top/cmake/wine-run" "$work/curl_answers.exe") ||
  { echo "windows_curl_check: an answer went otherwise (or Wine saw a heap fault)" >&2; exit 1; }
