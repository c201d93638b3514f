# Cartscope: the two commands a new machine needs are `make run` and `make test`.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)

# Debian packages the build, the tests and the benchmarks use.
PACKAGES := cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev qt6-base-dev-tools libgl-dev \
            xvfb xauth xdotool x11-utils fonts-liberation

.PHONY: all deps run test bench release clean

all: release

# Installs only what is missing; needs root, as on a fresh Debian machine.
deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing:" $$missing; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi

release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

run: release
	./build/release/cartscope

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCARTSCOPE_SANITIZE=ON -DCARTSCOPE_WERROR=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS) --target cartscope-bench
	./build/release/bench/cartscope-bench

clean:
	rm -rf build
