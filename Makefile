# Entry points: `make run`, `make test`, `make bench`; `make fuzz`; `make eds`.
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: deps build run test release bench fuzz deb eds daemons clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DKV_SANITIZE=$(SANITIZE) >/dev/null
	@ninja -C $(BUILD)

run: build
	@scripts/run $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The optimised tree the benchmarks run in.
release: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@ninja -C build-release kv_bench kelvora kelvora_app

bench: release
	./build-release/kv_bench

# Each parser's fuzz target for FUZZ_SECONDS, in a clang tree of its own.
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DKV_FUZZ=ON -DKV_WITH_SDL=OFF -DKV_WITH_BENCH=OFF >/dev/null
	@ninja -C build-fuzz kv_fuzz_vcard kv_fuzz_script kv_fuzz_trace kv_fuzz_modem_location kv_fuzz_mp3
	@scripts/fuzz build-fuzz $(FUZZ_SECONDS)

# The Debian package (build-deb/kelvora_VERSION_ARCH.deb), checked with lintian;
# built with Evolution Data Server's address book, so its packages too.
deb:
	@scripts/install-deps --eds
	@scripts/make-deb

# Evolution Data Server's address book (-DKV_WITH_EDS=ON, off elsewhere): a
# sanitizer tree of its own and the tests that run the real services.
eds:
	@scripts/install-deps --eds
	@cmake -S . -B build-eds -G Ninja -DKV_SANITIZE=ON -DKV_WITH_EDS=ON >/dev/null
	@ninja -C build-eds eds_tests
	ctest --test-dir build-eds --output-on-failure -j $(JOBS) -L eds

# The real system services (ModemManager, the sound server, the desktop portal,
# feedbackd), each started by its test on a private bus or runtime folder.
daemons:
	@scripts/install-deps --daemons
	@cmake -S . -B build-daemons -G Ninja -DKV_SANITIZE=ON -DKV_DAEMON_TESTS=ON >/dev/null
	@ninja -C build-daemons daemons_tests kelvora kelvora_app
	ctest --test-dir build-daemons --output-on-failure -j $(JOBS) -L daemons

clean:
	rm -rf build build-asan build-release build-fuzz build-deb build-eds build-daemons
