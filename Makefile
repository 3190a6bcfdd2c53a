# Entry points; the work is done by the scripts in scripts/.
#   make run [ARGS='<path>']   build Parcella.exe and start it under Wine
#   make test                  build all presets and run every test tier
#   make build                 build all presets
#   make clean                 remove the build folder
#   make install [PREFIX=DIR]  build the Linux program and install it with its
#                              manual pages into DIR/bin, DIR/share/man/man1
#                              (English) and DIR/share/man/de/man1 (German)
#                              (default /usr/local; DESTDIR is honoured)

.PHONY: setup build run test clean install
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

PREFIX ?= /usr/local
install:
	cmake --preset native >/dev/null
	cmake --build build/native --target parcella parcella_man -j2
	cmake --install build/native --prefix "$(PREFIX)"
