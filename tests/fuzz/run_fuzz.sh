#!/usr/bin/env bash
# Builds the RTF reader's libFuzzer target with clang and runs it.
#   tests/fuzz/run_fuzz.sh [seconds] [build folder]
# CI runs it for a few seconds; run it for hours by hand after changing the reader.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
out="${2:-$root/build-fuzz}"
cxx="${CXX_FUZZ:-clang++-14}"
mkdir -p "$out/corpus"
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/src" "$here/fuzz_rtf.cpp" "$root/src/common/Rtf.cpp" "$root/src/common/TextUtil.cpp" \
    -o "$out/fuzz_rtf"
# The first folder collects new inputs; the committed seeds are read only.
exec "$out/fuzz_rtf" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -max_len=65536 \
    -print_final_stats=1 "$out/corpus" "$here/corpus"
