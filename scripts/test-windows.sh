#!/usr/bin/env bash
# Installs what is missing, cross-builds the Windows programs and tests with
# mingw-w64 and runs the tests under Wine (quietly, without a display, in a
# Wine prefix of their own under build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
