# The two commands of the README: `make run` and `make test`.
.PHONY: setup page build test test-native test-page run clean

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

test: test-native test-page

run: build
	scripts/run.sh

clean:
	rm -rf build web/frontendDist
