BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps deps-programa configure configure-programa build run test clean

# What building and running the program needs.
deps-programa:
	@./scripts/dependencias.sh programa
	@./scripts/interfaz.sh instalar

# That and what only the tests need.
deps:
	@./scripts/dependencias.sh
	@./scripts/interfaz.sh instalar

configure-programa: deps-programa
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The tests are required here: without their packages the configuration fails, instead of a run of no test.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOS_PRUEBAS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what it runs: the program, not the tests; then its entry in the desktop's menu.
run: configure-programa
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target mercavanti-pos
	@./scripts/escritorio.sh instalar $(BUILD_DIR)/mercavanti-pos
	./$(BUILD_DIR)/mercavanti-pos

test: build
	@./scripts/pruebas.sh $(BUILD_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
