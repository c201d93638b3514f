# Cartscope: the two commands a new machine needs are `make run` and `make test`.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
# New build folders are generated for Ninja, which schedules a build on two
# processors a few seconds sooner than make; a folder already configured
# keeps its generator.
export CMAKE_GENERATOR ?= Ninja

# Debian packages the build and the tests use.
PACKAGES := cmake ninja-build make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev qt6-base-dev-tools libgl-dev \
            xvfb xauth xdotool x11-utils fonts-liberation
# PNG pictures, the report's SHA-256, and the tools the output tests check
# them with: Python's json and zlib, and a headless browser for the report.
PACKAGES += libpng-dev nettle-dev python3 chromium
# The desktop program's smoke test takes a screenshot and measures it.
PACKAGES += imagemagick
# The house style's tools, for `make lint`.
LINT_PACKAGES := clang-format clang-tidy git
# And what only the benchmarks use: the peer, and tools to time and compare.
BENCH_PACKAGES := hyperfine ffmpeg time imagemagick
# The real-artwork corpus (bench/real_corpus.py): Python's imaging library to
# read the pictures, the game and desktop artwork it cuts them from, and
# taskset to pin the timed scans to two cores.
BENCH_PACKAGES += python3-pil util-linux supertux-data pingus-data gnome-backgrounds \
                  frozen-bubble-data lbreakout2-data hedgewars-data
REAL_CORPUS := build/real-corpus
# The tuning packages again, from another seed and with twice the ROMs:
# pictures cut, encoded and placed anew, that no change was tuned on.
FRESH_CORPUS := build/real-fresh
FRESH_SEED := 20270104

# Installs those of the packages given that are missing; needs root, as on a
# fresh Debian machine.
define install_missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing:" $$missing; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

.PHONY: all deps bench-deps run test bench bench-real release clean lint

# Fuzzing (fuzz/): clang's libFuzzer, in a build of its own. `make fuzz` runs
# each target for FUZZ_SECONDS; `make test` ends with a short run of each.
PACKAGES += clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
# The short run only checks that each target still runs clean on its
# regressions and a few thousand inputs: all five run at once, in five
# seconds instead of fifteen.
FUZZ_SMOKE_JOBS ?= 5
define build-fuzz
cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/fuzz -j $(JOBS)
endef
.PHONY: fuzz

all: release

deps:
	$(call install_missing,$(PACKAGES))

bench-deps: deps
	$(call install_missing,$(BENCH_PACKAGES))

release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

run: release
	./build/release/cartscope

# The benchmarks are built by `make bench`, and read by clang-tidy in `make
# lint`; the test build leaves them out.
test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCARTSCOPE_SANITIZE=ON -DCARTSCOPE_WERROR=ON -DCARTSCOPE_BENCH=OFF
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	$(build-fuzz)
	FUZZ_JOBS=$(FUZZ_SMOKE_JOBS) fuzz/run.sh build/fuzz $(FUZZ_SMOKE_SECONDS)

# clang-format and clang-tidy with the project's .clang-format and .clang-tidy.
lint: deps
	$(call install_missing,$(LINT_PACKAGES))
	tools/lint.sh $(JOBS)

fuzz: deps
	$(build-fuzz)
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

bench: bench-deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS) --target cartscope-bench cartscope-cli cartscope
	./build/release/bench/cartscope-bench
	bench/compare_peer.sh build/release/cartscope-cli
	bench/viewer_memory.sh build/release/cartscope
	$(MAKE) bench-real

# The scan and widths on real artwork: the corpus is built once (delete
# build/real-corpus to build it again), then measured.
bench-real: bench-deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS) --target cartscope-cli
	[ -d $(REAL_CORPUS) ] || { rm -rf $(REAL_CORPUS).tmp && \
	    /usr/bin/python3 bench/real_corpus.py $(REAL_CORPUS).tmp --check build/release/cartscope-cli && \
	    mv $(REAL_CORPUS).tmp $(REAL_CORPUS); }
	[ -d $(FRESH_CORPUS) ] || { rm -rf $(FRESH_CORPUS).tmp && \
	    /usr/bin/python3 bench/real_corpus.py $(FRESH_CORPUS).tmp --set tuning --seed $(FRESH_SEED) --roms 16 \
	        --check build/release/cartscope-cli && \
	    mv $(FRESH_CORPUS).tmp $(FRESH_CORPUS); }
	/usr/bin/python3 bench/real_eval.py $(REAL_CORPUS) --cli build/release/cartscope-cli --json $(REAL_CORPUS)/figures.json
	/usr/bin/python3 bench/real_eval.py $(FRESH_CORPUS) --cli build/release/cartscope-cli --json $(FRESH_CORPUS)/figures.json

clean:
	rm -rf build
