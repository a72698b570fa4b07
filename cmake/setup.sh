#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs the Debian packages that are
# missing (only those), then configures and builds one tree:
#   cmake/setup.sh          the release tree in build/ (the program, the tests)
#   cmake/setup.sh asan     build-asan/: the tests of the file readers, the
#                           model and the document built with GCC's
#                           AddressSanitizer and UndefinedBehaviorSanitizer
#                           (RelWithDebInfo, no GUI, no benchmarks)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${1:-release}"
case "$tree" in
release | asan) ;;
*)
    echo "usage: cmake/setup.sh [asan]" >&2
    exit 2
    ;;
esac

missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done < "$top/cmake/packages.txt"

if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    if [[ $(id -u) -ne 0 ]]; then
        echo "Packages are missing and this is not root: install them with apt-get first." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || true
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# An Italian locale (decimal comma) lets the tests prove that files are
# written with a point whatever the user's regional settings.
if ! locale -a 2>/dev/null | grep -qi '^it_IT.utf-\?8$' && [[ $(id -u) -eq 0 ]] && command -v localedef >/dev/null; then
    localedef -i it_IT -f UTF-8 it_IT.UTF-8 || echo "warning: could not generate it_IT.UTF-8" >&2
fi

# ccache, when installed, serves repeated builds (it is not required). Paths
# below the source tree are hashed relative to it, so that other clones of
# the repository share the cache.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
fi

if [[ "$tree" == release ]]; then
    dir="$top/build"
    options=(-DCMAKE_BUILD_TYPE="${ORLIMBA_BUILD_TYPE:-Release}")
else
    dir="$top/build-asan"
    # GCC's sanitizers bring false-positive warnings (its manual advises
    # against -Werror with them); the release tree keeps warnings fatal.
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIMBA_SANITIZE=ON -DORLIMBA_WERROR=OFF
        -DORLIMBA_GUI=OFF -DORLIMBA_BENCH=OFF
        # the code that reads outside input: image files, project files
        "-DORLIMBA_TEST_FOLDERS=resources;imaging;imagefiles;model;document")
fi
if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$top" -B "$dir" -G Ninja "${launcher[@]}" "${options[@]}"
fi
cmake --build "$dir" -j "$(nproc)"
