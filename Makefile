# Short commands over CMake; see README.md.
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 20
CMAKE_GEN   := -G Ninja

.PHONY: deps test test-tsan fuzz bench run demo clean

deps:
	@tools/install-deps.sh

test: deps
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DOVSRV_SANITIZE=address,undefined -DOVSRV_WERROR=ON
	cmake --build build/asan -j $(JOBS)
	ctest --test-dir build/asan -j $(JOBS) --output-on-failure --no-tests=error

test-tsan: deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DOVSRV_SANITIZE=thread -DOVSRV_BENCH=OFF -DOVSRV_WERROR=ON
	cmake --build build/tsan -j $(JOBS)
	ctest --test-dir build/tsan -j $(JOBS) -L '^(concurrency|tsan)$$' --output-on-failure --no-tests=error

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DOVSRV_SANITIZE=address,undefined -DOVSRV_FUZZ=ON -DOVSRV_TESTS=OFF -DOVSRV_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS)
	tools/run-fuzz.sh build/fuzz/fuzz $(FUZZ_SECONDS)

bench:
	@tools/install-deps.sh --optional nginx-light
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DOVSRV_TESTS=OFF
	cmake --build build/release -j $(JOBS)
	tools/run-bench.sh build/release/bench

# The server in the foreground, as the user (HOME) runs it; ARGS go to it.
# The data directory's front end is replaced by the staged one first, as
# the launcher does at every start.
run: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DOVSRV_TESTS=OFF
	cmake --build build/release -j $(JOBS) --target ovsrv ov_frontend
	install -d -m 700 "$(HOME)/.Orvello"
	rm -rf "$(HOME)/.Orvello/htdocs"
	cp -R build/release/bundle/Products/usr/local/bin/htdocs "$(HOME)/.Orvello/htdocs"
	build/release/ovsrv $(ARGS)

demo: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DOVSRV_TESTS=OFF
	cmake --build build/release -j $(JOBS) --target ovsrv ov_frontend
	tools/demo.sh

clean:
	rm -rf build
