#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what the project's .clang-format
# makes of it; run `git ls-files '*.cpp' '*.hpp' | xargs clang-format -i` to fix.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
