# Front door: `make demo` runs the main job, `make check` runs every test (plain and sanitized).
# Each target installs the Debian packages of the groups it uses (scripts/install-deps GROUP...).
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps build build-tests demo check test test-asan install deb bench idl docs clean fuzz check-tsan soak

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

all: build

# Every package of every group.
deps:
	@scripts/install-deps all

# A new build folder starts without tests and benchmarks: building, installing and the demo need
# none of their packages. The test targets switch them on in the same folder.
$(BUILD)/build.ninja:
	@scripts/install-deps build
	$(CONFIGURE) -DHALVX_BUILD_TESTS=OFF -DHALVX_BUILD_BENCH=OFF

$(ASAN_BUILD)/build.ninja:
	@scripts/install-deps build test
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVX_SANITIZE=ON -DHALVX_BUILD_BENCH=OFF $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The build folder with its tests and benchmarks (configured again only when they are off).
build-tests:
	@scripts/install-deps build test bench
	@grep -qs '^HALVX_BUILD_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt && grep -qs '^HALVX_BUILD_BENCH:BOOL=ON' $(BUILD)/CMakeCache.txt || \
	  $(CONFIGURE) -DHALVX_BUILD_TESTS=ON -DHALVX_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# Only what the demo runs: the library, the halvx tool and the emulator.
demo: $(BUILD)/build.ninja
	@scripts/install-deps build demo
	cmake --build $(BUILD) -j $(JOBS) --target halvx_cli halvx-sim
	@scripts/demo $(BUILD)

test: build-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: $(ASAN_BUILD)/build.ninja
	@scripts/install-deps build test
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

check: test test-asan

# Library, headers, halvx.pc, the CMake package, the programs (which find the library through
# their $ORIGIN run path) and the Python package (lib/python3/dist-packages for PREFIX=/usr, else
# $(PREFIX)/lib/python3.X/dist-packages), under $(DESTDIR)$(PREFIX). As root, the loader's cache
# is refreshed so that programs linked with -lhalvx find a library new in /usr/local/lib.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" -eq 0 ] && command -v ldconfig >/dev/null; then ldconfig; fi

# A Debian package of what `make install PREFIX=/usr` installs: $(BUILD)/halvx_<version>_<arch>.deb.
deb: build
	@scripts/install-deps deb
	cd $(BUILD) && cpack -G DEB

bench:
	@scripts/install-deps build bench
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVX_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS)
	@scripts/bench build-release

# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for FUZZ_SECONDS.
fuzz:
	@scripts/install-deps build fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVX_FUZZ=ON -DHALVX_BUILD_TESTS=OFF -DHALVX_BUILD_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target scan_reply_fuzzer scan_format_fuzzer format_fuzzer \
	  option_text_fuzzer selector_fuzzer resource_name_fuzzer config_store_fuzzer ivic_strings_fuzzer sim_scpi_fuzz
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The concurrency suites under ThreadSanitizer with long counts (not part of check): many threads
# on one session and on many (live against halvx-sim too), and the method frame's tests that hold
# a call in the middle of its exchange while another thread calls or closes.
check-tsan:
	@scripts/install-deps build test
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVX_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target halvx_reliability_tests halvx_session_tests halvx-sim
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  HALVX_STRESS=long ctest --output-on-failure -L 'reliability|session' -R 'Concurrency|FrameTest\.'

# The long runs: a million simulated calls, the full fault matrix and a live run with memory figures.
soak: build-tests
	cd $(BUILD) && HALVX_SOAK=1 ctest --output-on-failure -L reliability_soak

# The C API reference from include/halvx.h (Doxygen; any warning fails, an undocumented item or
# parameter included) into $(BUILD)/docs/html, with the model ratings and status bits written from
# the emulator's tables.
docs:
	@scripts/install-deps docs
	python3 docs/instrument-tables.py . $(BUILD)/docs
	HALVX_DOCS_OUT=$(BUILD)/docs doxygen docs/Doxyfile
	@echo "docs: $(BUILD)/docs/html/index.html"

# Regenerates what comes from the IDL: the interface header, the type-information table and the
# shims, and the attribute IDs of halvx.h, the attribute table's rows and the Python constants.
idl:
	python3 idl/gen_idl.py .

# Formatting by .clang-format with the clang-format it was measured with: `format` rewrites the
# files in place, `format-check` names the files it would change and fails if there are any (not
# part of check). The files `make idl` writes stay as their generator writes them.
CLANG_FORMAT ?= clang-format-14
FORMAT_FILES = git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' ':!:include/halvx/interfaces.h' \
  ':!:src/api/type_library_data.cpp' ':!:src/api/interface_shims.h'

.PHONY: format format-check
format:
	@scripts/install-deps format
	$(FORMAT_FILES) | xargs -r $(CLANG_FORMAT) -i

format-check:
	@scripts/install-deps format
	@unformatted=$$($(FORMAT_FILES) | xargs -r $(CLANG_FORMAT) --dry-run 2>&1 | \
	  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u); \
	if [ -n "$$unformatted" ]; then \
	  echo "format-check: $$(echo "$$unformatted" | wc -l) file(s) differ from .clang-format (make format):"; \
	  echo "$$unformatted"; exit 1; \
	fi; echo "format-check: every file is formatted"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-release $(FUZZ_BUILD) $(TSAN_BUILD)
