# `make run` starts the program (against the repository's stand-in node and Hub when no real ones are named),
# `make web` serves the web app alone for a browser, `make test` builds and runs every test suite. All
# install what is missing; `make run` and `make web` build only what they run, and only when it changed.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Compiler caching that also hits across clones in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: run web test bootstrap portal program native configure test-native test-web test-standins test-e2e bench clean

bootstrap:
	@scripts/bootstrap

# The web app is built again only when something it is built from is newer than the last build.
PORTAL_INPUTS := $(shell find portal/src portal/public portal/bundling -type f 2>/dev/null) portal/index.html portal/bubble.html \
	portal/vite.config.ts portal/tsconfig.json portal/package.json portal/package-lock.json
portal/dist/index.html: $(PORTAL_INPUTS) | bootstrap
	@echo "building the web app"
	@cd portal && npm run --silent build >/dev/null
	@touch $@

portal: bootstrap portal/dist/index.html

# Configured once; later builds re-run CMake by themselves when a CMake file changed.
configure: portal
	@[ -f $(BUILD)/build.ninja ] || cmake -S desktop -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

# The program alone: what `make run` needs.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vyagent

# Everything, the tests and benchmarks with it: what `make test` needs.
native: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: program
	@scripts/run $(BUILD)

web: portal
	@scripts/web

test: native
	@scripts/test-all $(BUILD)

# The benchmarks of the real shell (a page's round trip, a large answer through the bridge, a keystroke in the
# app's fields) need a display. Rows marked [paired] hold a measure against its reference in alternating
# rounds (min/median/max of the ratio); [budget] rows are sizes of the built web app against their goals.
bench: native
	xvfb-run -a -s "-screen 0 1600x1000x24" env WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 $(BUILD)/bench/vy_bench
	dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" env WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
	  $(BUILD)/bench/typing_probe
	desktop/bench/brotli_reference.sh
	desktop/bench/startup.sh $(BUILD)
	desktop/bench/memory.sh $(BUILD)
	cd portal && npx vitest bench --run
	cd portal && node bench/first-paint.mjs
	cd portal && npx vite build --config e2e/gallery/vite.tools.config.mjs --outDir dist-bench --emptyOutDir >/dev/null && \
	  node e2e/p2p-throughput.bench.mjs dist-bench 20 5
	cd portal && node e2e/editor-keystroke.bench.mjs dist-bench
	cd portal && node e2e/p2p-floor.bench.mjs 20 5
	cd portal && node e2e/growth.bench.mjs dist 7

clean:
	rm -rf $(BUILD) portal/dist
