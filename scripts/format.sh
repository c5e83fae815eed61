#!/usr/bin/env bash
# Checks the C++ files of src/, tests/, bench/ and fuzz/ against .clang-format, or formats them.
#   scripts/format.sh --check   names each place that differs and exits non-zero (what CI runs)
#   scripts/format.sh --fix     rewrites the files in place
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
  --check) mode=(--dry-run --Werror) ;;
  --fix) mode=(-i) ;;
  *) echo "usage: scripts/format.sh --check | --fix" >&2; exit 2 ;;
esac
"$here/scripts/deps.sh" clang-format
cd "$here"
find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z |
  xargs -0 clang-format --style=file "${mode[@]}"
