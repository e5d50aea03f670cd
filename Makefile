# Entry points: `make run`, `make test`, `make bench`.
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DKV_SANITIZE=$(SANITIZE) >/dev/null
	@ninja -C $(BUILD)

run: build
	@scripts/run $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@ninja -C build-release kv_bench kelvora kelvora_app
	./build-release/kv_bench

clean:
	rm -rf build build-asan build-release
