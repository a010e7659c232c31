# SPDX-License-Identifier: MIT
# Thin wrapper around CMake: the programs land in build/bin/.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DORVIK_WERROR=ON
endif

BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
BENCH_BUILD := build-bench
PORTABLE_BUILD := build-portable

# `make bench BASELINE=DIR` also times the programs in DIR (another
# build's bin/ directory) and prints the ratio of ours to theirs.
BASELINE ?=

# Stops a test target with the reason the configure step gave, when the
# build directory $(1) has no tests.
require_tests = @if [ -f $(1)/tests-skipped ]; then cat $(1)/tests-skipped >&2; exit 1; fi

.PHONY: all configure build programs demo check install uninstall dist distcheck asan-check valgrind-check portable-check cross-check bench fuzz fuzz-smoke clean

all: build

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The four programs alone, without the tests.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs

demo: programs
	@sh examples/demo.sh $(BUILD)/bin

check: configure
	$(call require_tests,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# DESTDIR, from the environment or the command line, is honoured.
install: programs
	cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what the last `make install` of this build put in place.
uninstall:
	cmake --build $(BUILD) --target uninstall

# $(BUILD)/orvik-VERSION.tar.gz of the committed tree, and its checksum.
dist: configure
	cmake --build $(BUILD) -j $(JOBS) --target dist

# The tarball unpacked, built, tested, installed and uninstalled.
distcheck: configure
	cmake --build $(BUILD) -j $(JOBS) --target distcheck

asan-check:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVIK_SANITIZE=ON $(CMAKE_FLAGS)
	$(call require_tests,$(ASAN_BUILD))
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The programs as every C library other than glibc gets them: no look into
# the stream's buffer, only the standard I/O library's public calls.
portable-check:
	cmake -S . -B $(PORTABLE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIK_STDIO_WINDOW=OFF $(CMAKE_FLAGS)
	$(call require_tests,$(PORTABLE_BUILD))
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -j $(JOBS)

valgrind-check: build
	$(call require_tests,$(BUILD))
	sh tests/valgrind.sh $(BUILD)

# The size and repetition knobs are read from the environment (or the make
# command line) by the scripts in bench/; the README lists them.
bench: programs
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIK_TESTS=OFF -DORVIK_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target micro-benchmarks
	sh bench/run.sh $(BUILD)/bin $(BENCH_BUILD)/bench $(BASELINE)

fuzz:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVIK_TESTS=OFF -DORVIK_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-smoke: fuzz
	sh fuzz/smoke.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

# Cross-compiled for ARCH (aarch64 or s390x) with Debian's cross compilers
# and the target's multiarch GNU MP and GoogleTest (see README), the tests
# run under the user-mode emulator: the unit tests through the toolchain
# file's emulator, the programs of the command-line tests through
# ORVIK_TOOL_WRAPPER. The tests with the labels in CROSS_SKIP are left out
# (see cmake/test-labels.cmake); CROSS_TESTS=unit leaves out the
# command-line tests too. CMAKE_FLAGS and CROSS_BUILD choose another
# configuration in a build directory of its own.
CROSS_BUILD ?= build-$(ARCH)
CROSS_SKIP := peak-memory|gigabyte|signal-message
CROSS_TESTS ?= all
CROSS_EXCLUDE = $(CROSS_SKIP)$(if $(filter unit,$(CROSS_TESTS)),|cli)

.PHONY: cross-check
cross-check:
	@case "$(ARCH)" in aarch64|s390x) ;; *) echo "cross-check: set ARCH to aarch64 or s390x" >&2; exit 2 ;; esac
	cmake -S . -B $(CROSS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/$(ARCH)-linux-gnu.cmake $(CMAKE_FLAGS)
	cmake --build $(CROSS_BUILD) -j $(JOBS)
	@echo "cross-check $(ARCH): left out by label ($(CROSS_SKIP)), see cmake/test-labels.cmake:"
	@ctest --test-dir $(CROSS_BUILD) -N -L '$(CROSS_SKIP)' | sed -n 's/^ *Test *#[0-9]*: /  /p'
	@$(if $(filter unit,$(CROSS_TESTS)),echo "  and every command-line test (CROSS_TESTS=unit)",true)
	ORVIK_TOOL_WRAPPER=qemu-$(ARCH)-static \
	  ctest --test-dir $(CROSS_BUILD) --output-on-failure -j $(JOBS) -LE '$(CROSS_EXCLUDE)'

# Clang's source-based coverage of the whole test suite, in a build of its
# own; the report (text and HTML) lands in $(COVERAGE_BUILD)/coverage/. A
# developer's tool, not part of CI: it needs llvm-14 (see README).
COVERAGE_BUILD := build-coverage

.PHONY: coverage
coverage:
	cmake -S . -B $(COVERAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVIK_COVERAGE=ON $(CMAKE_FLAGS)
	$(call require_tests,$(COVERAGE_BUILD))
	cmake --build $(COVERAGE_BUILD) -j $(JOBS)
	JOBS=$(JOBS) sh cmake/coverage.sh $(COVERAGE_BUILD)

# Every build directory: build/ and each build-*/ (the sanitizer, fuzz,
# bench, portable, coverage, cross and no-GoogleTest builds, and any other
# of that name), all of which .gitignore leaves out.
clean:
	rm -rf $(BUILD) build-*/ $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(PORTABLE_BUILD) $(COVERAGE_BUILD)
