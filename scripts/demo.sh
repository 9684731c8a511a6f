#!/usr/bin/env bash
# Sets up, builds the extension module and runs the demo on the built-in datasets;
# the demo also draws build/demo/stars.png.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/scripts/setup.sh"
rm -rf "$build/demo-wheel"
python3 -m pip wheel "$root" -w "$build/demo-wheel" --no-deps --no-build-isolation -q
venv="$build/venvs/demo"
[[ -x "$venv/bin/python" ]] || python3 -m venv "$venv"
# matplotlib draws the demo's figure; nothing else of the project needs it.
"$venv/bin/python" -m pip install -q --disable-pip-version-check numpy matplotlib
"$venv/bin/python" -m pip install -q --disable-pip-version-check --no-deps --force-reinstall "$build"/demo-wheel/*.whl
"$venv/bin/python" "$root/scripts/demo.py"
