#!/usr/bin/env bash
# Every tracked C++ file is laid out as .clang-format says; prints what is
# not and exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "every tracked C++ file is formatted"
