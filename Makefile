# Front door: `make demo` runs the main job, `make check` runs every test (plain and sanitized).
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps build demo check test test-asan install bench idl docs clean fuzz check-tsan soak

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVX_SANITIZE=ON -DHALVX_BUILD_BENCH=OFF $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

check: test test-asan

# Debian's interpreter looks in /usr/lib/python3/dist-packages and /usr/local/lib/python3.X/dist-packages.
PYTHON_SITE ?= $(if $(filter /usr,$(PREFIX)),/usr/lib/python3/dist-packages,$(PREFIX)/lib/python$(shell /usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')/dist-packages)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)
	install -d $(DESTDIR)$(PYTHON_SITE)/halvx
	install -m 644 python/halvx/*.py python/halvx/py.typed $(DESTDIR)$(PYTHON_SITE)/halvx/

bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVX_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS)
	@scripts/bench build-release

# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for FUZZ_SECONDS.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVX_FUZZ=ON -DHALVX_BUILD_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target scan_reply_fuzzer scan_format_fuzzer format_fuzzer \
	  option_text_fuzzer selector_fuzzer resource_name_fuzzer config_store_fuzzer ivic_strings_fuzzer sim_scpi_fuzz
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The concurrency suites under ThreadSanitizer with long counts (not part of check): many threads
# on one session and on many (live against halvx-sim too), and the method frame's tests that hold
# a call in the middle of its exchange while another thread calls or closes.
check-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVX_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target halvx_reliability_tests halvx_session_tests halvx-sim
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  HALVX_STRESS=long ctest --output-on-failure -L 'reliability|session' -R 'Concurrency|FrameTest\.'

# The long runs: a million simulated calls, the full fault matrix and a live run with memory figures.
soak: build
	cd $(BUILD) && HALVX_SOAK=1 ctest --output-on-failure -L reliability_soak

# The C API reference from include/halvx.h (Doxygen; any warning fails) into $(BUILD)/docs/html.
docs: | deps
	mkdir -p $(BUILD)/docs
	HALVX_DOCS_OUT=$(BUILD)/docs doxygen docs/Doxyfile
	@echo "docs: $(BUILD)/docs/html/index.html"

# Regenerates the interface header, the type-information table and the shims from the IDL.
idl:
	python3 idl/gen_idl.py idl/halvex.idl include/halvx/interfaces.h src/api/type_library_data.cpp src/api/interface_shims.h

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-release $(FUZZ_BUILD) $(TSAN_BUILD)
