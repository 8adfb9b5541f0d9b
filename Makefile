# Thin wrapper over CMake. `make run` and `make test` install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell nproc)
# Lets separate checkouts of the tree share compiler-cache hits.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps configure build run test bench fuzz install package clean
PREFIX ?= /usr/local

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Without a display: one line from make itself, and a failing status.
run:
	@$(if $(DISPLAY)$(WAYLAND_DISPLAY),,$(error no graphical display (DISPLAY is not set): start make run from a desktop session))
	@$(MAKE) --no-print-directory build
	@$(BUILD_DIR)/bin/Tandrel

# Tests drive real X servers, sound servers and browsers; on a loaded machine one of
# them can miss a deadline, so a failed test gets two more tries before it counts.
# Under reaping.py whatever a test leaves running is handed to it, for NothingLeftRunning.
test: build
	@cd $(BUILD_DIR) && python3 $(CURDIR)/tests/suite/reaping.py ctest --output-on-failure -j $(CTEST_JOBS) --repeat until-pass:3

bench: build
	@bash bench/run-all.sh $(BUILD_DIR)

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian package in $(BUILD_DIR)/package, its dependencies read by dpkg-shlibdeps.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

fuzz: build
	@bash tests/fuzz/run-fuzzer.sh $(BUILD_DIR) $${FUZZ_SECONDS:-300}

clean:
	@rm -rf $(BUILD_DIR)
