#!/usr/bin/env bash
# A long fuzz run of the Python surface against the module built with
# AddressSanitizer and UndefinedBehaviorSanitizer (the asan-ubsan preset):
#   bash scripts/fuzz.sh [seconds (3600)] [seed range (1-1000000)]
# TOLVANE_JOBS sets how many seeds run side by side (default 3). It stops at
# the first failing seed and prints the command that repeats it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-3600}
seeds=${2:-1-1000000}
jobs=${TOLVANE_JOBS:-3}

cd "$root"
cmake --preset asan-ubsan -DPython_EXECUTABLE="$(python3 -c 'import sys; print(sys.executable)')" >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
python=""
while IFS= read -r line; do
  case "$line" in
    PYTHON=*) python=${line#PYTHON=} ;;
    ?*) export "${line?}" ;;
  esac
done < build/asan-ubsan/python_test.env
exec "$python" py/tests/fuzz_surface.py --seeds "$seeds" --seconds "$seconds" --jobs "$jobs"
