#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS: builds the libFuzzer targets with clang (ASan+UBSan)
# in build-fuzz/ and fuzzes TARGET for SECONDS, starting from fuzz/seeds/TARGET.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$1"; seconds="${2:-60}"
if [[ ! -f "$top/build-fuzz/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIMBA_FUZZ=ON -DORLIMBA_GUI=OFF \
        -DORLIMBA_TESTS=OFF -DORLIMBA_BENCH=OFF
fi
cmake --build "$top/build-fuzz" --target "$target"
corpus="$top/fuzz/corpus-$target"
mkdir -p "$corpus"
seeds=()
[[ -d "$top/fuzz/seeds/$target" ]] && seeds=("$top/fuzz/seeds/$target")
cd "$top/build-fuzz"
"./$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}"
