#!/usr/bin/env bash
# Fails when a tracked C++ source differs from .clang-format. Fix with:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check_format: clang-format not found (scripts/setup.sh installs it)" >&2
  exit 1
fi
if git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 50 clang-format --dry-run --Werror 2>/tmp/check_format.$$; then
  rm -f /tmp/check_format.$$
  echo "check_format: every source is formatted"
  exit 0
fi
grep -E '^[^ ].*(warning|error):' /tmp/check_format.$$ | cut -d: -f1 | sort -u | sed 's/^/  needs clang-format: /' | head -50
rm -f /tmp/check_format.$$
exit 1
