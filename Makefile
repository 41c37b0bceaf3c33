# `make run` starts the program (against the repository's stand-in node when no local node is installed),
# `make web` serves the web app alone for a browser, `make test` builds and runs every test suite. All
# install what is missing.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Compiler caching that also hits across clones in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: run web test bootstrap portal native test-native test-web test-standins test-e2e bench clean

bootstrap:
	@scripts/bootstrap

portal: bootstrap
	@cd portal && npm run --silent build >/dev/null

native: portal
	@cmake -S desktop -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: native
	@scripts/run $(BUILD)

web: portal
	@scripts/web

test: native
	@scripts/test-all $(BUILD)

# The benchmarks of the real shell (a page's round trip, a large answer through the bridge, a keystroke in the
# app's fields) need a display.
bench: native
	xvfb-run -a -s "-screen 0 1600x1000x24" env WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 $(BUILD)/bench/vy_bench
	-dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" env WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
	  $(BUILD)/bench/typing_probe
	desktop/bench/brotli_reference.sh
	desktop/bench/startup.sh $(BUILD)
	desktop/bench/memory.sh $(BUILD)
	cd portal && npx vitest bench --run

clean:
	rm -rf $(BUILD) portal/dist
