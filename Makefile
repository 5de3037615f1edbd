BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test clean

deps:
	@./scripts/dependencias.sh
	@./scripts/interfaz.sh instalar

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Only what it runs: the program, not the tests.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target mercavanti-pos
	./$(BUILD_DIR)/mercavanti-pos

test: build
	@./scripts/pruebas.sh $(BUILD_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
