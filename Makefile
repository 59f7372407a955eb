# make run   installs what is missing, builds, starts the agent
# make test  installs what is missing, builds, runs every test
# make build builds only
PRESET ?= dev
BUILD_DIR := build

.PHONY: setup configure build run test asan clean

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

clean:
	rm -rf build build-release build-asan
