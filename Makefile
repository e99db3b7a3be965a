# Thin wrapper over CMake: make, make run, make test, make install. Each first installs the
# Debian packages and locales it needs and lacks (tools/setup-deps.sh; when all is there that is a
# quick check).
BUILD_TYPE ?= Debug
BUILD      ?= build
JOBS       ?= 2
# Deferred: a first run may have just installed ninja.
GENERATOR   = $(if $(shell command -v ninja),Ninja,Unix Makefiles)
CONFIGURE   = cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
# The nested makes below pass SETUP_DEPS=true: one check per command is enough.
SETUP_DEPS ?= tools/setup-deps.sh
SUBMAKE     = $(MAKE) --no-print-directory SETUP_DEPS=true

# Everything, the test binaries included.
all: deps-test
	@$(SUBMAKE) build-all

build-all:
	@grep -qs '^ORVEL_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DORVEL_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

# The viewer only: no test binaries, no GoogleTest.
TABLE ?= samples/sample.dbf
run: deps-run
	@$(SUBMAKE) build-viewer
	$(BUILD)/orvel $(TABLE)

build-viewer:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) -DORVEL_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target orvel

# Every test, then every test again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the engine's fuzz target for about a minute.
test: deps-test
	@$(SUBMAKE) test-plain
	@$(SUBMAKE) test-asan
	@$(SUBMAKE) test-fuzz

test-plain: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	@$(SUBMAKE) test-plain BUILD=build-asan CMAKE_FLAGS=-DORVEL_SANITIZE=ON

deps-run deps-test:
	@$(SETUP_DEPS) $(@:deps-%=%)

# The fuzz target of the table engine, built with clang and the sanitizers in build-fuzz/:
# its regression inputs, then FUZZ_SECONDS of fuzzing from the seed corpus.
FUZZ_SECONDS ?= 60
test-fuzz: deps-test
	@[ -f build-fuzz/CMakeCache.txt ] || cmake -S . -B build-fuzz -G "$(GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DORVEL_FUZZ=ON \
	  -DORVEL_WERROR=OFF -DORVEL_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target orvel-table-fuzz
	engine/fuzz/run_fuzz.sh build-fuzz $(FUZZ_SECONDS)

# make install [PREFIX=/usr/local] [DESTDIR=]: a Release build of the programs, installed through
# CMake's install rules; make uninstall [DESTDIR=] removes what the last install put in place.
PREFIX        ?= /usr/local
INSTALL_BUILD ?= build-release

install: deps-run
	@$(SUBMAKE) install-programs

install-programs:
	@[ -f $(INSTALL_BUILD)/CMakeCache.txt ] || cmake -S . -B $(INSTALL_BUILD) -G "$(GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=Release -DORVEL_WERROR=OFF -DORVEL_TESTS=OFF
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target orvel orvel-export
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(INSTALL_BUILD) --target uninstall

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# Release programs against cp and peer tools on generated tables (never part of make test).
bench:
	bench/run_bench.sh

clean:
	rm -rf build build-asan build-release build-fuzz

.PHONY: all build-all run build-viewer test test-plain test-asan test-fuzz deps-run deps-test \
        install install-programs uninstall format format-check clean bench
