# The two commands of the README: `make run` and `make test`; `make dist`
# builds the packages people install.
.PHONY: setup page build programs test test-native test-page test-windows test-dist test-sanitizers run dist clean

# Each task installs only what it needs (scripts/setup.sh run|dist|test); a
# target run on its own sets up for everything.
SETUP_TASK = test
run: SETUP_TASK = run
dist: SETUP_TASK = dist

setup:
	scripts/setup.sh $(SETUP_TASK)

# The page carries a copy of the version; project(VERSION) is the original.
page: setup
	scripts/version.sh sync >/dev/null
	npm --prefix web run build

build: page
	cmake --preset dev
	cmake --build --preset dev

# Only the two Linux programs, without the test suites.
programs: page
	cmake --preset dev
	cmake --build --preset dev --target ondaria ondaria-serve

test-native: build
	ctest --preset dev

test-page: build
	npm --prefix web test

# The Windows programs, cross-built, with their tests and the page's copy
# scenario run under Wine.
test-windows: page
	scripts/test-windows.sh
	scripts/test-windows-e2e.sh

# The packages: the installer installed, used and uninstalled under Wine; the
# .deb checked, unpacked, installed and removed.
test-dist: dist
	tests/dist/installer_test.sh
	tests/dist/deb_test.sh

# The native suites under ASan+UBSan, the concurrent ones under TSan, and a
# short run of each fuzz target; each sanitizer tree is built incrementally.
test-sanitizers: page
	scripts/test-sanitizers.sh

test: test-native test-page test-windows test-dist test-sanitizers

# The tests never pass on a Windows build that lost its WebView2 window.
test test-windows test-dist: export ONDARIA_REQUIRE_WEBVIEW2 = ON

run: programs
	scripts/run.sh

# build/dist: the Windows installer and portable zip, and the .deb.
dist: page
	scripts/dist.sh

clean:
	rm -rf build web/frontendDist
