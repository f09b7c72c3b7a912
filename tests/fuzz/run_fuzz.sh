#!/usr/bin/env bash
# Builds libFuzzer targets with clang and runs each of them.
#   tests/fuzz/run_fuzz.sh [seconds] [build folder] [target ...]
# Targets: rtf (the RTF reader), oldcase (the older case file's decoder and the
# store's columns); all when none is named. CI runs them for a few seconds;
# run them for hours by hand after changing the code they cover.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
out="${2:-$root/build-fuzz}"
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(rtf oldcase)
cxx="${CXX_FUZZ:-clang++-14}"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I "$root/src")
for t in "${targets[@]}"; do
    case "$t" in
        rtf)
            sources=("$here/fuzz_rtf.cpp" "$root/src/common/Rtf.cpp" "$root/src/common/TextUtil.cpp")
            libs=()
            seeds="$here/corpus" ;;
        oldcase)
            sources=("$here/fuzz_oldcase.cpp" "$root/src/records/OldCaseFile.cpp" "$root/src/records/RecordBase.cpp"
                     "$root/src/records/RecordTransfer.cpp" "$root/src/records/CommentFolder.cpp" "$root/src/records/SqliteDb.cpp"
                     "$root/src/records/BulkJournal.cpp" "$root/src/common/NameCleaner.cpp" "$root/src/common/TextUtil.cpp"
                     "$root/src/common/Rtf.cpp" "$root/src/common/AppDir.cpp" "$root/src/common/NumberText.cpp")
            libs=(-lsqlite3)
            seeds="$here/corpus_oldcase" ;;
        *) echo "unknown fuzz target: $t" >&2; exit 2 ;;
    esac
    mkdir -p "$out/corpus_$t"
    # Built beside and moved into place: another run of the tests may be
    # running the target built before (a busy text file cannot be rewritten).
    "$cxx" "${flags[@]}" "${sources[@]}" "${libs[@]}" -o "$out/fuzz_$t.$$"
    mv -f "$out/fuzz_$t.$$" "$out/fuzz_$t"
    # The first folder collects new inputs; the committed seeds are read only.
    "$out/fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -max_len=65536 \
        -print_final_stats=1 "$out/corpus_$t" "$seeds"
done
