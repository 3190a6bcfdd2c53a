# Entry points; the work is done by the scripts in scripts/.
#   make run [ARGS='<path>']   build Parcella.exe and start it under Wine
#   make test                  build all presets and run every test tier
#   make build                 build all presets
#   make clean                 remove the build folder

.PHONY: setup build run test clean
.DEFAULT_GOAL := build

setup:
	scripts/setup.sh

build: setup
	scripts/build.sh

# ARGS reaches run.sh through the environment, so a path with blanks stays whole.
run: setup
	scripts/build.sh windows
	scripts/run.sh

test: setup
	scripts/test.sh

clean:
	rm -rf build
