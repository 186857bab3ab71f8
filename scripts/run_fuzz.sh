#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ (or $1) and runs each over its seed corpus in fuzz/corpus/<target> for
# TREVISK_FUZZ_SECONDS seconds (default 30). A crash, a sanitizer report, a leak or an input
# slower than 10 s fails the run; the input is kept as build-fuzz/fuzz/<target>-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-fuzz}
seconds=${TREVISK_FUZZ_SECONDS:-30}
targets=(media_size unit_list text packing)

TREVISK_BUILD_TARGET=fuzz scripts/setup.sh "$build_dir" -DTREVISK_WERROR=ON

for target in "${targets[@]}"; do
  # New inputs go to a scratch folder: the committed seeds change only by hand.
  scratch=$(mktemp -d)
  echo "fuzzing $target for ${seconds} s"
  if ! "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build_dir/fuzz/$target-" \
      "$scratch" "fuzz/corpus/$target" >"$build_dir/fuzz/$target.log" 2>&1; then
    tail -n 40 "$build_dir/fuzz/$target.log"
    echo "fuzz target $target found a fault" >&2
    rm -rf "$scratch"
    exit 1
  fi
  rm -rf "$scratch"
done
echo "fuzz targets: no finding"
