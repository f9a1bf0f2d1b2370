#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts
# qvsched: with its window where a display exists, headless otherwise (it
# says which). Its schedule file is build/release/qvsched.ini, beside it.
# Arguments are passed on (--headless, --window, DESIGNMODE).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release > /dev/null
cmake --build --preset release --target qvsched
exec ./build/release/qvsched "$@"
