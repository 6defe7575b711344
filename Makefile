# Spells the project's commands; CMake and Ninja do the work.
#   make        build build/lrexpr, build/llexpr and build/parsedbg
#   make demo   build, then start lrexpr on a bundled example
#   make test   build everything and run every test with ctest
#   make test-sanitize   the same with AddressSanitizer and UndefinedBehaviorSanitizer
#   make install PREFIX=dir   install the programs and their man pages (default /usr/local)
#   make bench  build, install bison and flex if missing, then time both programs against their
#               bison/flex peers (bench/bench.py; BENCH_MB sets the input size, PEERS_DIR where
#               the peers' sources are)
#   make fuzz     build the libFuzzer targets with clang and run each for FUZZ_SECONDS (60)
#   make web    build build-web/lrexpr.html, llexpr.html and parsedbg.html with emscripten
JOBS ?= $(shell nproc)
# make test and make test-sanitize may run at once in one tree: the steps both take (installing
# what is missing, the page tests' npm packages, the pages in build-web) hold this lock in
# turn, so the second finds the work done instead of redoing it beside the first.
SHARED = flock $(CURDIR)/.make.lock
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all demo demo-ll test test-sanitize fuzz install bench web deps deps-test deps-fuzz deps-web deps-bench clean

all: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build --target lrexpr llexpr parsedbg

demo: all
	build/lrexpr examples/demo.expr

demo-ll: all
	build/llexpr examples/demo.stmts

# The suite runs with TMPDIR set to a fresh long path and fails when a test leaves files there.
test: deps-test web
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build
	sh scripts/run-tests.sh build -j $(JOBS)

test-sanitize: deps-test web
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	cmake --build build-sanitize
	sh scripts/run-tests.sh build-sanitize -j $(JOBS)

# Each fuzz target in turn; corpora and crashes stay in build-fuzz.
fuzz: deps-fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	    -DFUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	cmake --build build-fuzz --target fuzz_all
	sh tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The pages (web/CMakeLists.txt). Debian's emcc finds its node modules only with NODE_PATH set
# when the node on PATH is not Debian's own.
EMENV = env NODE_PATH=/usr/share/nodejs
web: deps-web
	$(SHARED) sh -c '$(EMENV) emcmake cmake -S web -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    >/dev/null && $(EMENV) cmake --build build-web'

install: all
	cmake --install build --prefix "$(PREFIX)"

bench: all deps-bench
	python3 bench/bench.py build

# Build dependencies only; deps-test adds what the tests need.
deps:
	@sh scripts/deps.sh build

deps-fuzz:
	@sh scripts/deps.sh fuzz

deps-web:
	@$(SHARED) sh scripts/deps.sh web

deps-bench:
	@sh scripts/deps.sh bench

deps-test:
	@$(SHARED) sh scripts/deps.sh test
	@$(SHARED) sh scripts/web-deps.sh

clean:
	rm -rf build build-sanitize build-fuzz build-web
