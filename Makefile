# The two commands a fresh machine needs: `make demo` and `make test`.
BUILD      := build/release
ASAN_BUILD := build/asan
JOBS       ?= $(shell nproc)
# Warnings are errors in CI builds (.ci/run: make test WERROR=ON).
WERROR     ?= OFF
MAKEFLAGS  += --no-print-directory

.PHONY: all bootstrap build release test demo bench package clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKAVELO_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kavelo kavelo-service
	@ln -sf release/kavelo build/kavelo
	@ln -sf release/kavelo-service build/kavelo-service

# The release archive: build/dist/kavelo-VERSION-linux-x86_64.tar.gz and its .sha256, one
# program that needs only glibc 2.31 or later (cmake/portable.cmake, scripts/release.sh).
release: build
	@bash scripts/sysroot.sh
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kavelo-portable
	@bash scripts/release.sh $(BUILD) build/dist

# Tests run in a separate build with AddressSanitizer and UndefinedBehaviorSanitizer; the
# release archive's test runs the archive that `release` made.
test: build release
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKAVELO_SANITIZE=ON -DKAVELO_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# A Debian package of both programs, built from the release tree (cpack directly: the
# package target would build every test first).
package: build
	@cd $(BUILD) && cpack --config CPackConfig.cmake >/dev/null
	@ls $(CURDIR)/$(BUILD)/package/*.deb

demo: build
	@bash scripts/demo.sh

# After release: the benchmarks compare the release archive's program with build/kavelo.
bench: release
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks kavelo kavelo-service
	@bash scripts/bench.sh
	@echo
	@bash scripts/findings_report.sh
	@echo
	@python3 bench/precision/precision.py score bench/precision/*.tsv

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build/kavelo build/kavelo-service
