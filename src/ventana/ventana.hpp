#pragma once
// The window: GTK 3 with one WebKitGTK web view showing the embedded page from the "app"
// scheme under its security policy, and the command bridge from the page to the core.
// The second front end of the shell, beside `pos-ipc`.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace pos::ventana {

// The origin of the page: every load outside it is refused.
inline constexpr const char* kOrigen = "app://localhost";

// Whether `uri` belongs to the page's own origin ("app://localhost.example/" does not).
inline bool es_del_origen(std::string_view uri) {
    const std::string_view origen = kOrigen;
    if (uri.substr(0, origen.size()) != origen) return false;
    return uri.size() == origen.size() || uri[origen.size()] == '/' || uri[origen.size()] == '?' ||
           uri[origen.size()] == '#';
}

class Sonda;

class FrenteVentana final : public shell::Frente {
public:
    FrenteVentana(int argc, char** argv);
    // `sonda`: what a test build attaches to watch the window and drive its page; none in the
    // shipped program.
    FrenteVentana(int argc, char** argv, std::unique_ptr<Sonda> sonda);
    ~FrenteVentana() override;
    int correr(shell::ContextoAplicacion contexto, const shell::ConfiguracionShell& conf) override;

private:
    std::vector<std::string> argumentos_;
    std::unique_ptr<Sonda> sonda_;
};

}  // namespace pos::ventana
