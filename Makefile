# The two commands a newcomer needs are `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
# WERROR=ON makes every warning an error (CI sets it).
WERROR ?= OFF

.PHONY: run test build build-workbench configure deps deps-run bench unit e2e clean test-sanitize fuzz

deps:
	./scripts/install-deps.sh

# What building and running the workbench need, without the tests' servers and browser.
deps-run:
	./scripts/install-deps.sh run

configure:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DORVEX_WERROR=$(WERROR) >/dev/null

# Everything, the tests included.
build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the workbench and the stand-alone validator.
build-workbench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target orvex orvex-validate

# `make run` starts the workbench in its code root (resources/, or ORVEX_CODE_ROOT when
# set, made absolute): the palette editor writes static/css relative to the working directory.
RUN_ROOT = $(abspath $(or $(ORVEX_CODE_ROOT),resources))
run: deps-run build-workbench
	cd "$(RUN_ROOT)" && exec env $(if $(ORVEX_CODE_ROOT),ORVEX_CODE_ROOT="$(RUN_ROOT)") "$(abspath $(BUILD_DIR))/orvex"

# Unit and integration tests through CTest, then the browser tests.
test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	cd tests/e2e && ORVEX_BINARY=$(CURDIR)/$(BUILD_DIR)/orvex node --test --test-concurrency=1

unit: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

e2e: build
	cd tests/e2e && ORVEX_BINARY=$(CURDIR)/$(BUILD_DIR)/orvex node --test --test-concurrency=1

bench: deps build
	./bench/run-all.sh

# Developer checks, not part of `make test`: the unit and integration tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the libFuzzer targets in fuzz/
# (clang), each run for FUZZ_SECONDS on a copy of its seed corpus.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_PCH=OFF -DORVEX_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	./scripts/test-sanitize.sh $(SANITIZE_DIR) $(JOBS)

fuzz:
	ORVEX_FUZZ_DEPS=1 ORVEX_SKIP_NPM=1 ./scripts/install-deps.sh
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_PCH=OFF -DORVEX_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_DIR) --target orvex_fuzz_targets -j $(JOBS)
	./scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
