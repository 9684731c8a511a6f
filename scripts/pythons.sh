#!/usr/bin/env bash
# Prints one working interpreter path per CPython minor version from 3.9 on
# that this machine has (on PATH, or under pyenv).
set -uo pipefail
for minor in 9 10 11 12 13 14; do
  found=""
  for cand in "python3.$minor" $(ls -d "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3."$minor".*/bin/python3."$minor" 2>/dev/null | sort -V -r); do
    if "$cand" -c 'import sys, venv' >/dev/null 2>&1; then
      found=$(command -v "$cand" || echo "$cand")
      break
    fi
  done
  [[ -n "$found" ]] && echo "$found"
done
exit 0
