#!/usr/bin/env bash
# Installs from Debian what the chosen target needs (when missing), then configures and builds it
# into build/ (or $1). Extra arguments go to cmake, e.g. scripts/setup.sh build-nocuda -DTREVISK_CUDA=OFF
# TREVISK_BUILD_TARGET chooses what to make (default: all):
#   trevisk       the tool alone
#   tests         the tool and its tests
#   bench         the tool and the benchmarks
#   fuzz          the libFuzzer targets, built with clang (scripts/run_fuzz.sh runs them)
#   package       the Debian package trevisk: the tool alone, without CUDA, with Debian's build
#                 flags, then cpack -G DEB
#   package-cuda  the same as the package trevisk-cuda, with CUDA
#   all           the tool, the tests and the benchmarks, and what every other target and the
#                 test suite need
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
target=${TREVISK_BUILD_TARGET:-all}

# What each target needs from Debian: the tool's own, and what each other target adds to it.
# libisofs-dev: the ISO images of --images and their reading by --verify.
tool_packages=(cmake g++ make pkg-config libboost-program-options-dev libboost-filesystem-dev
               nettle-dev libglpk-dev libisofs-dev)
# The tests run the image tools, a terminal helper and groff (on the manual page), and some need
# a grouping locale.
test_packages=(libgtest-dev locales python3 xorriso genisoimage groff-base)
bench_packages=(libbenchmark-dev python3 xorriso genisoimage)
fuzz_packages=(clang libclang-rt-dev)
# cpack's Debian generator reads the binary with file and finds its libraries' packages with
# dpkg-shlibdeps.
package_packages=(dpkg-dev file)
# The test suite (scripts/run_tests.sh) also checks the packages with lintian, and the sources
# with clang-format and clang-tidy (the format_check and tidy targets).
suite_packages=(lintian clang-format clang-tidy)

# What each target configures: its parts on, the others off, so that a build folder that served
# another target before is configured afresh. Options given on the command line come last and win.
case "$target" in
  trevisk)
    packages=("${tool_packages[@]}")
    options=(-DTREVISK_TESTS=OFF -DTREVISK_BENCH=OFF -DTREVISK_FUZZ=OFF)
    build_target=trevisk ;;
  tests)
    packages=("${tool_packages[@]}" "${test_packages[@]}")
    options=(-DTREVISK_TESTS=ON -DTREVISK_BENCH=OFF -DTREVISK_FUZZ=OFF)
    build_target=all ;;
  bench)
    packages=("${tool_packages[@]}" "${bench_packages[@]}")
    options=(-DTREVISK_TESTS=OFF -DTREVISK_BENCH=ON -DTREVISK_FUZZ=OFF)
    build_target=all ;;
  fuzz)
    packages=("${tool_packages[@]}" "${fuzz_packages[@]}")
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTREVISK_FUZZ=ON
             -DTREVISK_CUDA=OFF -DTREVISK_TESTS=OFF -DTREVISK_BENCH=OFF)
    build_target=fuzz_targets ;;
  package|package-cuda)
    packages=("${tool_packages[@]}" "${package_packages[@]}")
    options=(-DTREVISK_TESTS=OFF -DTREVISK_BENCH=OFF -DTREVISK_FUZZ=OFF)
    build_target=trevisk ;;
  all)
    packages=("${tool_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"
              "${fuzz_packages[@]}" "${package_packages[@]}" "${suite_packages[@]}")
    options=(-DTREVISK_TESTS=ON -DTREVISK_BENCH=ON -DTREVISK_FUZZ=OFF)
    build_target=all ;;
  *)
    echo "scripts/setup.sh: unknown TREVISK_BUILD_TARGET '$target'" \
         "(trevisk, tests, bench, fuzz, package, package-cuda or all)" >&2
    exit 2 ;;
esac

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A locale that groups digits, for the tests that check grouped numbers.
if [[ " ${packages[*]} " == *" locales "* ]] \
    && ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  sed -i 's/^# *\(en_US.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

# nvcc lives outside PATH on a stock CUDA install.
if ! command -v nvcc >/dev/null 2>&1 && [ -x /usr/local/cuda/bin/nvcc ]; then
  export PATH=/usr/local/cuda/bin:$PATH
fi

# The package is built with Debian's flags, as dpkg-buildflags gives them to every package:
# hardening (format checks, fortified functions, the strong stack protector, read-only
# relocations bound at start, and position-independent code, which Debian's compiler makes
# by default). Release's -O3 comes after their -O2 and wins.
if [[ "$target" == package* ]]; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxx_flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  options+=("-DCMAKE_CXX_FLAGS=$cxx_flags"
            "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
  if [ "$target" = package-cuda ]; then
    if ! command -v nvcc >/dev/null 2>&1; then
      echo "scripts/setup.sh: the package trevisk-cuda needs the CUDA toolkit's nvcc" >&2
      exit 2
    fi
    # nvcc hands its host code to the same compiler, with the same flags.
    options+=(-DTREVISK_CUDA=ON "-DCMAKE_CUDA_FLAGS=-Xcompiler=${cxx_flags// /,}")
  else
    options+=(-DTREVISK_CUDA=OFF)
  fi
fi

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target "$build_target"

if [[ "$target" == package* ]]; then
  rm -f "$build_dir"/trevisk*_*.deb
  (cd "$build_dir" && cpack -G DEB)
fi
