BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test clean

deps:
	@./scripts/dependencias.sh
	@./scripts/interfaz.sh instalar

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/mercavanti-pos

test: build
	@./scripts/pruebas.sh $(BUILD_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
