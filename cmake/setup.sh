#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs the Debian packages that are
# missing (only those), then configures and builds the release tree in build/.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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

build_type="${ORLIMBA_BUILD_TYPE:-Release}"
if [[ ! -f "$top/build/build.ninja" ]]; then
    cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type"
fi
cmake --build "$top/build" -j "$(nproc)"
