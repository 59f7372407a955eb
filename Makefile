# make run   installs what is missing, builds, starts the agent
# make test  installs what is missing, builds, runs every test
# make build builds only
# make asan  builds and runs every test with AddressSanitizer and UBSan
# make fuzz  runs every fuzz target for FUZZ_SECONDS (default 600) each
# make bench builds the release preset and runs the benchmarks (bench/README.md)
PRESET ?= dev
BUILD_DIR := build

.PHONY: setup configure build run test bench asan fuzz clean

setup:
	@./scripts/setup

configure:
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

run: setup build
	@./scripts/run-agent

test: setup build
	@ctest --preset $(PRESET)

# Not part of `make test`: the figures are ratios against peers measured in the
# same run, printed, not asserted.
bench: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@build-release/bin/portal_get_bench
	@build-release/bin/background_sync_bench
	@bench/desktop_startup/run build-release

asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

fuzz: setup
	@./fuzz/run

clean:
	rm -rf build build-release build-asan build-fuzz
