#!/usr/bin/env bash
# Compiler launcher for the CUDA sources: runs the compile as given and keeps the compiler's
# resource report (nvcc --resource-usage) beside the object as <object>.resource-usage.txt, for
# scripts/check_kernel_registers.sh. The report reaches the console only when the compile fails.
set -u
object=""
previous=""
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then object=$argument; fi
  previous=$argument
done
report=$(mktemp)
"$@" 2>"$report"
status=$?
if [ $status -ne 0 ] || [ -z "$object" ]; then
  cat "$report" >&2
  rm -f "$report"
  exit $status
fi
mv "$report" "$object.resource-usage.txt"
