# Short commands over CMake; see README.md.
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 20
CMAKE_GEN   := -G Ninja
# Sanitizer and fuzz builds keep line tables only: enough for every report's
# stack, and far less to compile and link than full debug information.
SAN_DEBUG   := -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
FUZZ_DEBUG  := "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
               "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
# The same trees compile each folder's files UNITY_BATCH at a time
# (cmake/OvsrvBuild.cmake); UNITY_BATCH=0 here compiles them one by one.
UNITY_BATCH ?= 16
UNITY       := -DCMAKE_UNITY_BUILD=$(if $(filter 0,$(UNITY_BATCH)),OFF,ON) \
               -DCMAKE_UNITY_BUILD_BATCH_SIZE=$(UNITY_BATCH)

.PHONY: deps test test-build test-tsan test-tsan-build fuzz fuzz-build bench run demo clean

deps:
	@tools/install-deps.sh

# Each of test, test-tsan and fuzz is its -build target (configure and
# build) followed by its run; .ci/run times the two apart.
# A failed run ends with each failed test's reason (tools/test-digest.py
# on build tree $(1)): a CI log may keep only its last lines. Ctest's status
# stays the run's.
digest = || { status=$$?; tools/test-digest.py build/$(1)/Testing/Temporary/LastTest.log; exit $$status; }

test: test-build
	ctest --test-dir build/asan -j $(JOBS) --output-on-failure --no-tests=error $(call digest,asan)

# Built with clang: GCC gives each of UBSan's check records AddressSanitizer's
# redzones and a global's record, which makes every test process start and
# end (LeakSanitizer scans those records) about half again slower.
# A tree whose cached C or C++ compiler is not the one named below (as
# CMake compares them: the name found on PATH) is configured afresh: CMake
# would wipe its cache itself, and lose the options below with it.
test-build: deps
	@cached() { sed -n "s/^CMAKE_$$1_COMPILER:[A-Z]*=//p" build/asan/CMakeCache.txt 2>/dev/null; }; \
	  same() { [ -n "$$1" ] && [ "$$(command -v "$$1")" = "$$(command -v "$$2")" ]; }; \
	  same "$$(cached CXX)" clang++ && same "$$(cached C)" clang \
	  || rm -rf build/asan/CMakeCache.txt build/asan/CMakeFiles
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug $(SAN_DEBUG) $(UNITY) \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DOVSRV_SANITIZE=address,undefined -DOVSRV_WERROR=ON -DOVSRV_BENCH=OFF
	cmake --build build/asan -j $(JOBS) --target all ov_browser_packages

# Only the tests that run here (labels "concurrency" and "tsan") are built,
# with what they link and start.
test-tsan: test-tsan-build
	ctest --test-dir build/tsan -j $(JOBS) -L '^(concurrency|tsan)$$' --output-on-failure --no-tests=error \
	  $(call digest,tsan)

test-tsan-build: deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug $(SAN_DEBUG) $(UNITY) \
	  -DOVSRV_SANITIZE=thread -DOVSRV_BENCH=OFF -DOVSRV_FUZZ_TARGETS=OFF \
	  -DOVSRV_THREAD_TESTS_ONLY=ON -DOVSRV_WERROR=ON
	cmake --build build/tsan -j $(JOBS) --target ov_tests

# The targets and the libraries they link, each run briefly, JOBS at once.
fuzz: fuzz-build
	tools/run-fuzz.sh build/fuzz/fuzz $(FUZZ_SECONDS) $(JOBS)

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(FUZZ_DEBUG) $(UNITY) -DOVSRV_SANITIZE=address,undefined -DOVSRV_FUZZ=ON -DOVSRV_TESTS=OFF -DOVSRV_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS) --target ov_fuzz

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
