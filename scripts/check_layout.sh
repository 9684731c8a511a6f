#!/usr/bin/env bash
# Fails when a header could be named two ways: a parent-relative include, or a
# header path (relative to its include root) that exists in more than one of
# the three source roots.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
status=0
if grep -rn '#include "\.\./' core estimators py testing; then
  echo "check_layout: parent-relative include above" >&2
  status=1
fi
dupes=$(for r in core/src estimators/src py/src; do (cd "$r" && find . -name '*.hpp' | sed 's|^\./||'); done | sort | uniq -d)
if [[ -n "$dupes" ]]; then
  echo "check_layout: header paths present in more than one source root:" >&2
  echo "$dupes" >&2
  status=1
fi
exit $status
