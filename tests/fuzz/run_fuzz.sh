#!/usr/bin/env bash
# Builds a libFuzzer target with clang and runs it: the RTF reader (rtf, the
# default) or the identifier pass of the scripts (lua_names).
#   tests/fuzz/run_fuzz.sh [seconds] [build folder] [target]
# CI runs each for a few seconds; run one for hours by hand after changing it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
out="${2:-$root/build-fuzz}"
target="${3:-rtf}"
cxx="${CXX_FUZZ:-clang++-14}"
case "$target" in
    rtf)
        sources=("$root/src/common/Rtf.cpp" "$root/src/common/TextUtil.cpp")
        seeds="$here/corpus" ;;
    lua_names)
        sources=("$root/src/scripting/LuaNames.cpp")
        seeds="$here/corpus_lua" ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
mkdir -p "$out/corpus_$target"
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/src" "$here/fuzz_$target.cpp" "${sources[@]}" -o "$out/fuzz_$target"
# The first folder collects new inputs; the committed seeds are read only.
exec "$out/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -max_len=65536 \
    -print_final_stats=1 "$out/corpus_$target" "$seeds"
