#!/usr/bin/env bash
# Sets up, builds the tool alone (its progress on the terminal) and plans the sample folder onto
# media of 64 KiB, printing the JSON layout.
set -euo pipefail
cd "$(dirname "$0")/.."
TREVISK_BUILD_TARGET=trevisk scripts/setup.sh build
build/trevisk -v -m 64K examples
