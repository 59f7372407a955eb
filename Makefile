# make run   installs what is missing, builds, starts the agent
# make test  installs what is missing, builds, runs every test
# make build builds only
# make asan  builds and runs every test with AddressSanitizer and UBSan
# make fuzz  runs every fuzz target for FUZZ_SECONDS (default 600) each
PRESET ?= dev
BUILD_DIR := build

.PHONY: setup configure build run test asan fuzz clean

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

asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

fuzz: setup
	@./fuzz/run

clean:
	rm -rf build build-release build-asan build-fuzz
