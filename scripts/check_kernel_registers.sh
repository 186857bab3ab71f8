#!/usr/bin/env bash
# Fails when the compiled fit_kernel needs more than 32 registers per thread on any architecture,
# reading the resource report that the CUDA build keeps beside the kernel's object file.
# Usage: scripts/check_kernel_registers.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?usage: $0 BUILD_DIR}
limit=32
kernel=_Z10fit_kernelyyyPyyy

if ! grep -E '^CMAKE_CUDA_COMPILER:[A-Z]+=.+' "$build_dir/CMakeCache.txt" 2>/dev/null | grep -vq NOTFOUND ||
   grep -Eq '^TREVISK_CUDA:BOOL=OFF' "$build_dir/CMakeCache.txt"; then
  echo "check_kernel_registers: $build_dir is a build without CUDA; nothing to check"
  exit 0
fi

mapfile -t reports < <(find "$build_dir" -name '*.resource-usage.txt' | sort)
if [ ${#reports[@]} -eq 0 ]; then
  echo "check_kernel_registers: no resource report under $build_dir (is it built?)" >&2
  exit 1
fi

# ptxas names the entry and its architecture, then reports "Used N registers" for it.
awk -v kernel="$kernel" -v limit="$limit" '
  /Compiling entry function/ {
    arch = ""
    current = index($0, "'\''" kernel "'\''") > 0
    if (current && match($0, /for '\''[^'\'']+'\''/)) arch = substr($0, RSTART + 5, RLENGTH - 6)
    next
  }
  current && /Used [0-9]+ registers/ {
    match($0, /Used [0-9]+ registers/)
    registers = substr($0, RSTART + 5, RLENGTH - 15) + 0
    printf "fit_kernel %s: %d registers\n", arch, registers
    seen++
    if (registers > limit) over++
    current = 0
  }
  END {
    if (seen == 0) { print "check_kernel_registers: no report for fit_kernel" > "/dev/stderr"; exit 1 }
    if (over > 0) {
      printf "check_kernel_registers: fit_kernel needs more than %d registers on %d architecture(s)\n", limit, over > "/dev/stderr"
      exit 1
    }
  }' "${reports[@]}"
