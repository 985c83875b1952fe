# make test: installs what is missing, builds with the sanitizers, runs every test,
#            then a bounded fuzz run of the statement reader (clang, about a minute).
# make run:  installs what is missing, builds the program and starts it.
JOBS ?= $(shell nproc)

.PHONY: deps test run bench screenshots clean

deps:
	./scripts/install-deps.sh

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DTAMERIX_SANITIZE=ON -DTAMERIX_TESTS=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	JOBS=$(JOBS) ./scripts/run-fuzz.sh

# Without a display ($DISPLAY and $WAYLAND_DISPLAY empty) the window opens on a
# virtual screen under xvfb-run. ARGS go to the program, e.g. ARGS="--data /tmp/book".
run: deps
	cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DTAMERIX_TESTS=OFF
	cmake --build build/run -j $(JOBS) --target tamerix
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display: starting Tamerix under xvfb-run on a virtual screen."; \
	  xvfb-run -a build/run/tamerix $(ARGS); \
	else \
	  build/run/tamerix $(ARGS); \
	fi

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTAMERIX_TESTS=OFF -DTAMERIX_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	./scripts/run-benchmarks.sh build/bench

# make screenshots: PNGs of every page and the main dialogs in four languages, in build/screenshots/.
screenshots: deps
	JOBS=$(JOBS) ./scripts/screenshots.sh

clean:
	rm -rf build
