#!/usr/bin/env bash
# Builds everything and runs every test: the C++ unit tests, then the Python
# tests against one abi3 wheel on every CPython of this machine, with NumPy 2.x
# and once with NumPy 1.26, then the C++ and Python tests and a fuzz run under
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
jobs=${TOLVANE_JOBS:-$(nproc)}

stage_name="" stage_start=$SECONDS
stage() {  # closes the running stage with its duration, then opens the next one
  [[ -n "$stage_name" ]] && echo "-- $stage_name: $((SECONDS - stage_start)) s"
  stage_name=$1 stage_start=$SECONDS
  [[ -n "$stage_name" ]] && echo "== $stage_name"
  return 0
}

stage "setup"
bash "$root/scripts/setup.sh"

stage "layout"
bash "$root/scripts/check_layout.sh"
bash "$root/scripts/check_format.sh"

stage "C++ build and unit tests"
cmake -S "$root" -B "$build/cpp" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=ON \
  -DTOLVANE_WERROR=ON >/dev/null
cmake --build "$build/cpp" -j "$jobs"
ctest --test-dir "$build/cpp" --output-on-failure -j "$jobs"

stage "abi3 wheel"
rm -rf "$build/wheel"
python3 -m pip wheel "$root" -w "$build/wheel" --no-deps --no-build-isolation -q \
  --config-settings=cmake.define.TOLVANE_WERROR=ON
wheel=$(ls "$build/wheel"/*.whl)
echo "built $(basename "$wheel")"
case "$wheel" in *-cp39-abi3-*) ;; *) echo "wheel is not tagged cp39-abi3" >&2; exit 1 ;; esac
abi3audit --strict --summary "$wheel"

run_pytest() {  # interpreter, venv name, numpy requirement
  local python=$1 venv="$build/venvs/$2" numpy_req=$3
  stage "pytest: $2"
  if [[ ! -x "$venv/bin/python" ]]; then
    "$python" -m venv "$venv"
  fi
  "$venv/bin/python" -m pip install -q --disable-pip-version-check "$numpy_req" pytest
  "$venv/bin/python" -m pip install -q --disable-pip-version-check --no-deps --force-reinstall "$wheel"
  "$venv/bin/python" -c 'import sys, numpy; print("CPython", sys.version.split()[0], "NumPy", numpy.__version__)'
  (cd "$root/py/tests" && "$venv/bin/python" -m pytest -q -p no:cacheprovider .)
}

mapfile -t pythons < <(bash "$root/scripts/pythons.sh")
if ((${#pythons[@]} == 0)); then
  echo "no CPython >= 3.9 found" >&2
  exit 1
fi
np1_python=""
for python in "${pythons[@]}"; do
  minor=$("$python" -c 'import sys; print(sys.version_info[1])')
  run_pytest "$python" "py3$minor-numpy2" "numpy>=2"
  ((minor <= 12)) && np1_python=$python
done
if [[ -n "$np1_python" ]]; then
  minor=$("$np1_python" -c 'import sys; print(sys.version_info[1])')
  run_pytest "$np1_python" "py3$minor-numpy1" "numpy==1.26.4"
fi

# The whole tree built with both sanitizers: every C++ test, the Python tests
# against the sanitized module, and a one-minute fuzz run of the Python surface.
stage "sanitizers (ASan + UBSan): build"
cd "$root"
# The interpreter that setup.sh equipped with NumPy and pytest runs the Python tests.
cmake --preset asan-ubsan -DPython_EXECUTABLE="$(python3 -c 'import sys; print(sys.executable)')" >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
stage "sanitizers (ASan + UBSan): C++ tests, Python tests, fuzz"
ctest --preset asan-ubsan -j "$jobs"
stage ""
echo "== all tests passed"
