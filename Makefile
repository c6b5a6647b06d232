# The two commands a newcomer needs are `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

.PHONY: run test build deps bench unit e2e clean

deps:
	./scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps build
	./$(BUILD_DIR)/orvex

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

clean:
	rm -rf $(BUILD_DIR)
