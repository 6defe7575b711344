#!/bin/sh
# Installs the Debian packages a command needs, when they are missing:
#   deps.sh build   what make and make demo need
#   deps.sh test    that and what make test needs on top
#   deps.sh fuzz    that and what make fuzz needs on top (clang and its libFuzzer)
# As root it installs them; otherwise it names the missing ones and fails.
set -u

# Building the two programs: compiler, CMake, Ninja, the terminal library they link, and the
# header-only JSON library of --grammar=json, --trace and --html.
build_packages="cmake ninja-build g++ pkg-config libncurses-dev nlohmann-json3-dev"

# The tests on top: GoogleTest (unit tests), Python (end-to-end tests), tmux and a UTF-8 locale
# (real-terminal tests), groff (the man pages' check), and for the page tests Chromium, and
# Node with npm (some builds of nodejs bring npm along).
test_packages="libgtest-dev python3 tmux locales groff-base chromium nodejs"
command -v npm >/dev/null 2>&1 || test_packages="$test_packages npm"

# The fuzz targets: clang, with the runtime libraries of libFuzzer and the sanitizers.
fuzz_packages="clang libclang-rt-dev"

case "${1:-build}" in
build) need=$build_packages ;;
test) need="$build_packages $test_packages" ;;
fuzz) need="$build_packages $fuzz_packages" ;;
*)
    echo "usage: $0 [build|test|fuzz]" >&2
    exit 2
    ;;
esac

missing=""
for p in $need; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing >/dev/null || exit 1
else
    echo "missing Debian packages:$missing" >&2
    echo "install them with: sudo apt-get install$missing" >&2
    exit 1
fi
