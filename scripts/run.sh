#!/usr/bin/env bash
# Installs what building and running need (not the test tools: scripts/test.sh
# adds those), builds the release configuration's three programs and starts
# qvsched: with its window where a display exists, headless otherwise (it
# says which). Its schedule file is build/release/qvsched.ini, beside it;
# qvschedctl and qvmonitor are built beside it.
# Arguments are passed on (--headless, --window, DESIGNMODE).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
cmake --preset release > /dev/null
cmake --build --preset release --target qvsched qvschedctl qvmonitor
exec ./build/release/qvsched "$@"
