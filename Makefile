# The two commands a user needs: `make run` and `make test`.
JOBS ?= $(shell nproc)
WERROR := $(if $(filter true,$(CI)),ON,OFF)
SETUP_STAMP := build/.setup-done

.PHONY: run build-run check-helper test bench setup format format-check check-wiring check-folders clean

$(SETUP_STAMP): scripts/setup scripts/harness-node
	@bash scripts/setup
	@mkdir -p build && touch $@

setup:
	@bash scripts/setup

run: build-run
	@bash scripts/run-newest build/run $(ARGS)

# What `make run` runs, built and not started.
build-run: $(SETUP_STAMP)
	@cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIM_BUILD_TESTS=OFF \
	  -DGLIM_WARNINGS_AS_ERRORS=$(WERROR) >/dev/null
	@cmake --build build/run -j $(JOBS)

# Fails naming each way the run tree's hook helper is not the static, debug-split program the hooks run.
check-helper: build-run
	@bash scripts/check-helper build/run

# The test tree's libraries are shared, and its debug information is line tables alone (-g1):
# enough for a sanitizer's stack trace to name file and line, and a tenth of the size.
test: $(SETUP_STAMP)
	@cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLIM_SANITIZE=ON \
	  -DGLIM_SHARED_LIBRARIES=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DGLIM_WARNINGS_AS_ERRORS=$(WERROR)
	@cmake --build build/test -j $(JOBS)
	@cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Every benchmark program runs, even after one over its budget; the run fails at the end, naming them.
bench: $(SETUP_STAMP)
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIM_BUILD_TESTS=OFF \
	  -DGLIM_BUILD_BENCH=ON -DGLIM_WARNINGS_AS_ERRORS=$(WERROR) >/dev/null
	@cmake --build build/release -j $(JOBS)
	@over=""; \
	for b in build/release/bench/*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || over="$$over $${b##*/}"; fi; \
	done; \
	if [ -n "$$over" ]; then echo "glim: over budget, or failed to run:$$over" >&2; exit 1; fi

format: $(SETUP_STAMP)
	@git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format -i

# Fails naming each tracked source that `make format` would change.
format-check: $(SETUP_STAMP)
	@git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror

# Fails naming each interface type, setter or callback that only tests reach.
check-wiring: $(SETUP_STAMP)
	@python3 scripts/check-wiring .

# Fails naming each loop among the application's folders and each folder below the shell that includes it.
check-folders: $(SETUP_STAMP)
	@python3 scripts/check-folders .

clean:
	@rm -rf build
