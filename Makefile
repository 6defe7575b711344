# Spells the project's commands; CMake and Ninja do the work.
#   make        build build/lrexpr and build/llexpr
#   make demo   build, then start lrexpr on a bundled example
#   make test   build everything and run every test with ctest
#   make test-sanitize   the same with AddressSanitizer and UndefinedBehaviorSanitizer
JOBS ?= $(shell nproc)

.PHONY: all demo demo-ll test test-sanitize deps clean

all: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build --target lrexpr llexpr

demo: all
	build/lrexpr examples/demo.expr

demo-ll: all
	build/llexpr examples/demo.stmts

test: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	cmake --build build-sanitize
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

deps:
	@sh scripts/deps.sh
	@sh scripts/web-deps.sh

clean:
	rm -rf build build-sanitize
