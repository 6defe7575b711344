#!/bin/sh
# Finds what a command needs and installs only what is missing, from Debian's packages:
#   deps.sh build   what make and make demo need
#   deps.sh test    that and what make test needs on top
#   deps.sh fuzz    that and what make fuzz needs on top (clang and its libFuzzer)
#   deps.sh web     that and what make web needs on top (emscripten)
#   deps.sh bench   that and what make bench needs on top (bison and flex for the peers)
# Each need is looked for itself (a command on PATH, a pkg-config module, a header that
# compiles), so tools installed any other way count. As root, the Debian packages of the
# missing ones are installed with apt-get; otherwise they are named, and the script fails.
set -u

have() { command -v "$1" >/dev/null 2>&1; }

# Whether a C++ program (standard input) builds with the compiler and the further arguments.
builds() {
    cxx=${CXX:-c++}
    have "$cxx" || return 1
    dir=$(mktemp -d) || return 1
    "$cxx" -std=c++20 -x c++ - -o "$dir/a.out" "$@" >/dev/null 2>&1
    ok=$?
    rm -rf "$dir"
    return "$ok"
}

# Whether the compiler finds a header.
header_found() { printf '#include <%s>\n' "$1" | builds -E; }

json_found() { header_found nlohmann/json.hpp; }

gtest_found() {
    header_found gtest/gtest.h && printf 'int main() {}\n' | builds -lgtest -lgtest_main -pthread
}

fuzzer_found() {
    have clang++ || return 1
    printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' |
        CXX=clang++ builds -fsanitize=fuzzer,address,undefined
}

utf8_locale() { locale -a 2>/dev/null | grep -qiE '^c\.utf-?8$'; }

chromium_found() { [ -n "${CHROMIUM:-}" ] || have chromium; }

# One need a line: the Debian package that brings it, then the check that finds it.
# Building the two programs: compiler, CMake, Ninja, the terminal library they link, and the
# header-only JSON library of --grammar=json, --trace and --html.
build_needs="
g++ have ${CXX:-c++}
cmake have cmake
ninja-build have ninja
pkg-config have pkg-config
libncurses-dev pkg-config --exists ncursesw
nlohmann-json3-dev json_found
"

# The tests on top: GoogleTest (unit tests), Python (end-to-end tests), tmux and a UTF-8 locale
# (real-terminal tests), groff (the man pages' check), and for the page tests Chromium, and
# Node with npm (some builds of nodejs bring npm along); the pages of make web are tested too.
# bison (with its examples) is the oracle the grammar module's tables are compared with.
test_needs="
libgtest-dev gtest_found
bison have bison
python3 have python3
bison have bison
tmux have tmux
locales utf8_locale
groff-base have groff
chromium chromium_found
nodejs have node
npm have npm
"

# The web pages: emscripten, with CMake and Ninja from the build's needs.
web_needs="
emscripten have emcc
"

# The benchmark: Python runs it, bison and flex build the peers, and tmux times go mode (the
# bench leaves that row out without it).
bench_needs="
python3 have python3
bison have bison
flex have flex
tmux have tmux
"

# The fuzz targets: clang, with the runtime libraries of libFuzzer and the sanitizers.
fuzz_needs="
clang have clang++
libclang-rt-dev fuzzer_found
"

case "${1:-build}" in
build) needs=$build_needs ;;
test) needs="$build_needs$test_needs$web_needs" ;;
web) needs="$build_needs$web_needs" ;;
fuzz) needs="$build_needs$fuzz_needs" ;;
bench) needs="$build_needs$bench_needs" ;;
*)
    echo "usage: $0 [build|test|fuzz|web|bench]" >&2
    exit 2
    ;;
esac

# The packages of the needs not found; a package is named once.
missing() {
    printf '%s\n' "$needs" | while read -r package check; do
        [ -n "$package" ] || continue
        eval "$check" || echo "$package"
    done | awk '!seen[$0]++' | tr '\n' ' '
}

packages=$(missing)
[ -z "$packages" ] && exit 0
if [ "$(id -u)" = 0 ] && have apt-get; then
    echo "installing: $packages"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $packages >/dev/null || exit 1
    packages=$(missing)
    [ -z "$packages" ] && exit 0
    echo "still missing after the install, from Debian's packages: $packages" >&2
    exit 1
fi
echo "missing, from Debian's packages: $packages" >&2
if have apt-get; then
    echo "install them with: sudo apt-get install $packages" >&2
else
    echo "install what they bring with this system's own package manager" >&2
fi
exit 1
