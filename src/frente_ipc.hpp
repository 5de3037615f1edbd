#pragma once
// `pos-ipc`: the headless front end for tests and support. It runs the same start-up hook
// and dispatcher as the window and serves requests as JSON lines on standard input and
// output, or over loopback HTTP with `--http 127.0.0.1:PORT`.

#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace pos {

class FrenteIpc final : public shell::Frente {
public:
    FrenteIpc(int argc, char** argv);
    int correr(shell::ContextoAplicacion contexto, const shell::ConfiguracionShell& conf) override;

private:
    std::vector<std::string> argumentos_;
};

// The loopback address of `--http`: "127.x.y.z:PORT"; none for anything else.
struct DireccionHttp {
    std::string host;
    unsigned short puerto = 0;
};
std::optional<DireccionHttp> leer_direccion_http(const std::string& texto);

}  // namespace pos
