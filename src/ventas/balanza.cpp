#include "ventas/balanza.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace pos {
namespace {

using Reloj = std::chrono::steady_clock;

constexpr auto kEsperaPuerto = std::chrono::milliseconds(200);
constexpr auto kLimiteLectura = std::chrono::milliseconds(1500);
constexpr std::size_t kBloque = 64;
constexpr std::size_t kTope = 256;
constexpr std::string_view kReemplazo = "\xEF\xBF\xBD";

std::vector<std::uint8_t> solicitud(const std::string& comando) {
    if (comando == "ESC P") return {0x1B, 'P', 0x0D};
    return {comando.begin(), comando.end()};
}

// Length of the valid UTF-8 sequence at the start of `b`, or 0; `prefijo` gets how many
// bytes form the longest start of a valid sequence (at least 1).
std::size_t secuencia_valida(std::string_view b, std::size_t& prefijo) {
    const auto c0 = static_cast<unsigned char>(b[0]);
    prefijo = 1;
    std::size_t largo = 0;
    unsigned char bajo = 0x80, alto = 0xBF;  // the allowed range of the second byte
    if (c0 < 0x80) return 1;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        largo = 2;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        largo = 3;
        if (c0 == 0xE0) bajo = 0xA0;
        if (c0 == 0xED) alto = 0x9F;  // no surrogates
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        largo = 4;
        if (c0 == 0xF0) bajo = 0x90;
        if (c0 == 0xF4) alto = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < largo; ++i) {
        if (i >= b.size()) return 0;
        const auto c = static_cast<unsigned char>(b[i]);
        const bool dentro = i == 1 ? (c >= bajo && c <= alto) : (c >= 0x80 && c <= 0xBF);
        if (!dentro) return 0;
        prefijo = i + 1;
    }
    return largo;
}

}  // namespace

std::string utf8_con_reemplazos(std::string_view bytes) {
    std::string texto;
    texto.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t prefijo = 1;
        const std::size_t largo = secuencia_valida(bytes, prefijo);
        if (largo > 0) {
            texto.append(bytes.substr(0, largo));
            bytes.remove_prefix(largo);
        } else {
            texto.append(kReemplazo);
            bytes.remove_prefix(prefijo);
        }
    }
    return texto;
}

Resultado<std::string> leer_balanza(const ConfigSerial& serial, plataforma::AbridorSerie& puertos) {
    auto puerto = puertos.abrir(plataforma::AjustesSerie{serial.puerto, serial.baudios, kEsperaPuerto});
    if (!puerto) return fallo("No se pudo abrir la balanza en " + serial.puerto + ": " + puerto.error());
    // The port closes when `puerto` goes, on every way out.

    const auto pedido = solicitud(serial.comando);
    if (auto r = (*puerto)->escribir_todo(pedido); !r) return fallo("No se pudo hablar con la balanza: " + r.error());

    const auto limite = Reloj::now() + kLimiteLectura;
    std::string recibido;
    std::array<std::uint8_t, kBloque> bloque{};
    for (;;) {
        if (Reloj::now() >= limite) {
            if (recibido.empty()) return fallo("La balanza no respondió");
            break;
        }
        if (recibido.size() >= kTope) break;
        auto n = (*puerto)->leer(bloque);
        if (!n) return fallo("Error leyendo la balanza: " + n.error());
        if (*n == 0) continue;
        recibido.append(reinterpret_cast<const char*>(bloque.data()), *n);
        if (recibido.find('\n') != std::string::npos) break;
    }
    return utf8_con_reemplazos(recibido);
}

Resultado<std::string> leer_balanza(const ConfigSerial& serial) {
    return leer_balanza(serial, plataforma::abridor_serie_sistema());
}

}  // namespace pos
