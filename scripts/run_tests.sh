#!/usr/bin/env bash
# Sets up and runs the whole test suite: the default build (with CUDA when nvcc is there), whose
# sources must also be clang-format and clang-tidy clean (.clang-format, .clang-tidy), a build
# without CUDA and libisofs, the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# folder walk's tests under ThreadSanitizer; then each fuzz target runs for a fixed time, and the
# quick start's example run must still succeed. The packages trevisk and (with nvcc) trevisk-cuda
# are built as a user builds them, and lintian must pass them without errors or warnings.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh build -DTREVISK_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"
cmake --build build --target format_check
cmake --build build --target tidy
if [ -x scripts/check_kernel_registers.sh ]; then scripts/check_kernel_registers.sh build; fi

# The packages, each built alone as a user builds it: trevisk, and trevisk-cuda where nvcc is
# installed. lintian must find no error and no warning in either.
TREVISK_BUILD_TARGET=package scripts/setup.sh build-package >/dev/null
lintian --fail-on error,warning build-package/trevisk_*.deb
if command -v nvcc >/dev/null 2>&1 || [ -x /usr/local/cuda/bin/nvcc ]; then
  TREVISK_BUILD_TARGET=package-cuda scripts/setup.sh build-package-cuda >/dev/null
  lintian --fail-on error,warning build-package-cuda/trevisk-cuda_*.deb
fi

# Without CUDA, and without libisofs too: the build of a machine that lacks it must still work
# and say that --images and --verify are not available.
scripts/setup.sh build-nocuda -DTREVISK_CUDA=OFF -DTREVISK_LIBISOFS=OFF -DTREVISK_WERROR=ON \
  -DTREVISK_BENCH=OFF
ctest --test-dir build-nocuda --output-on-failure -j "$jobs"

scripts/setup.sh build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVISK_CUDA=OFF \
  -DTREVISK_SANITIZE=ON -DTREVISK_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The folder walk's threads under ThreadSanitizer: the library and the walk's tests only.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVISK_CUDA=OFF -DTREVISK_TSAN=ON \
  -DTREVISK_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target trevisk_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs"

scripts/run_fuzz.sh build-fuzz

scripts/run_example.sh >/dev/null
echo "example run on examples/: ok"
