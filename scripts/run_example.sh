#!/usr/bin/env bash
# Sets up, builds and plans the sample folder onto media of 64 KiB, printing the JSON layout.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build >/dev/null
build/trevisk -v -m 64K examples
