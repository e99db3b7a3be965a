# Thin wrapper over CMake: make, make run, make test, make install.
BUILD_TYPE ?= Debug
BUILD      ?= build
JOBS       ?= 2
GENERATOR  := $(if $(shell command -v ninja),Ninja,Unix Makefiles)

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

TABLE ?= samples/sample.dbf
run: all
	$(BUILD)/orvel $(TABLE)

# Every test, then every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-asan

test-plain: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	$(MAKE) test-plain BUILD=build-asan CMAKE_FLAGS=-DORVEL_SANITIZE=ON

# make install [PREFIX=/usr/local] [DESTDIR=]: a Release build of the programs, installed through
# CMake's install rules; make uninstall [DESTDIR=] removes what the last install put in place.
PREFIX        ?= /usr/local
INSTALL_BUILD ?= build-release

$(INSTALL_BUILD)/CMakeCache.txt:
	cmake -S . -B $(INSTALL_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DORVEL_WERROR=OFF

install: $(INSTALL_BUILD)/CMakeCache.txt
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target orvel orvel-export
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(INSTALL_BUILD) --target uninstall

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-release

.PHONY: all run test test-plain test-asan install uninstall format format-check clean
