# Sourced by run.sh and test.sh: installs the Debian packages the build and the tests need when they
# are missing, then configures and builds in the folder given as $1 with the CMake options that follow.
set -euo pipefail

# The Debian packages the build, the tool and the tests need.
spoolpeek_packages=(
  cmake
  g++
  make
  pkg-config
  googletest
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libcups2-dev
  cups-daemon
  cups-client
  groff-base
  mandoc
  man-db
  dpkg-dev
  file
  binutils
  # The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
  clang
  libclang-rt-14-dev
)
# And those only the tests need, beyond the suites': lintian for the packages, Nagios 4's and Icinga 2's engines for
# check_printer under real monitoring engines (the tests run each with a private configuration; where the package
# manager starts services, icinga2-bin's own service starts with the package's configuration, which the tests
# leave alone).
spoolpeek_test_packages=(
  lintian
  nagios4-core
  icinga2-bin
)
# And those of the Windows build that ./test.sh also runs: the MinGW-w64 cross compiler and Wine.
spoolpeek_windows_packages=(
  g++-mingw-w64-x86-64-posix
  wine64
)

spoolpeek_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# spoolpeek_install PACKAGE...: installs the missing ones, or ends the script saying how to install them.
spoolpeek_install() {
  spoolpeek_try_install "$@" || exit 1
}

# spoolpeek_try_install PACKAGE...: installs the missing ones (as root, or through sudo without a password);
# when that is not possible it says which are missing and how to install them, and returns 1.
spoolpeek_try_install() {
  local missing
  missing=$(spoolpeek_missing_packages "$@")
  [ -z "$missing" ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo="sudo -n"
    else
      echo "These packages are missing:" $missing >&2
      echo "Install them with: sudo apt-get install -y" $missing >&2
      return 1
    fi
  fi
  echo "Installing: $missing" >&2
  # shellcheck disable=SC2086
  $sudo apt-get update -qq >&2
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >&2
}

# spoolpeek_build PRESET [CMAKE_OPTION...] [-- BUILD_OPTION...]: configures the build folder of the CMake preset
# (CMakePresets.json: plain is build/, sanitizer build-asan/, windows build-windows/) with the CMake options, then
# builds it with the build options (e.g. -- --target SpoolPeek; everything when none is given). Under CI (CI set)
# every warning is an error.
spoolpeek_build() {
  local preset=$1
  shift
  local configure=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    configure+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  (cd "$spoolpeek_root" &&
    cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=$werror "${configure[@]}" >/dev/null &&
    cmake --build --preset "$preset" -j "$(nproc)" "$@")
}

spoolpeek_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
