# The two commands of the README: `make run` and `make test`.
.PHONY: setup page build test test-native test-page test-windows run clean
.PHONY: test-sanitizers

setup:
	scripts/setup.sh

page: setup
	npm --prefix web run build

build: page
	cmake --preset dev
	cmake --build --preset dev

test-native: build
	ctest --preset dev

test-page: build
	npm --prefix web test

# The Windows programs, cross-built, with their tests and the page's copy
# scenario run under Wine.
test-windows: page
	scripts/test-windows.sh
	scripts/test-windows-e2e.sh

# The native suites under ASan+UBSan, the concurrent ones under TSan, and a
# short run of each fuzz target; each sanitizer tree is built incrementally.
test-sanitizers: page
	scripts/test-sanitizers.sh

test: test-native test-page test-windows test-sanitizers

run: build
	scripts/run.sh

clean:
	rm -rf build web/frontendDist
