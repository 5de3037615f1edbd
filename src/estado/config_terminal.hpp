#pragma once
// The terminal's own settings: terminal.json in the data directory, three environment
// variables over it. Read once at start-up.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "registros/marco.hpp"
#include "resultado.hpp"

namespace pos {

struct ConfigSerial {
    std::string puerto;
    std::uint32_t baudios = 9600;
    std::string comando = "ESC P";
    std::uint8_t estilo = 1;
};
POS_REGISTRO(ConfigSerial,
             registros::campo("puerto", &ConfigSerial::puerto),
             registros::con_defecto("baudios", &ConfigSerial::baudios, std::uint32_t{9600}),
             registros::con_defecto("comando", &ConfigSerial::comando, "ESC P"),
             registros::con_defecto("estilo", &ConfigSerial::estilo, std::uint8_t{1}));

struct ConfigEtiquetas {
    std::string formato;
    std::uint32_t largo = 0;
    std::string prefijo;
    std::uint32_t largoCodigo = 0;
    std::uint32_t largoCantidad = 0;
    std::uint32_t largoValor = 0;
    std::uint32_t largoTotal = 0;
    std::uint32_t largoVendedor = 0;
    std::string codigoProductoMonto;
};
POS_REGISTRO(ConfigEtiquetas,
             registros::campo("formato", &ConfigEtiquetas::formato),
             registros::campo("largo", &ConfigEtiquetas::largo),
             registros::campo("prefijo", &ConfigEtiquetas::prefijo),
             registros::campo("largoCodigo", &ConfigEtiquetas::largoCodigo),
             registros::campo("largoCantidad", &ConfigEtiquetas::largoCantidad),
             registros::con_defecto("largoValor", &ConfigEtiquetas::largoValor, std::uint32_t{0}),
             registros::con_defecto("largoTotal", &ConfigEtiquetas::largoTotal, std::uint32_t{0}),
             registros::con_defecto("largoVendedor", &ConfigEtiquetas::largoVendedor, std::uint32_t{0}),
             registros::con_defecto("codigoProductoMonto", &ConfigEtiquetas::codigoProductoMonto, ""));

struct ConfigBalanza {
    std::optional<ConfigEtiquetas> etiquetas;
    std::optional<ConfigSerial> serial;
};
POS_REGISTRO(ConfigBalanza,
             registros::campo("etiquetas", &ConfigBalanza::etiquetas),
             registros::campo("serial", &ConfigBalanza::serial));

struct ConfigTerminal {
    std::optional<std::string> apiUrl;
    std::optional<std::string> credencial;
    std::optional<std::string> impresora;
    std::optional<ConfigBalanza> balanza;
};
POS_REGISTRO(ConfigTerminal,
             registros::campo("apiUrl", &ConfigTerminal::apiUrl),
             registros::campo("credencial", &ConfigTerminal::credencial),
             registros::campo("impresora", &ConfigTerminal::impresora),
             registros::campo("balanza", &ConfigTerminal::balanza));


// The cloud service used when neither the environment nor terminal.json names one.
inline constexpr std::string_view kApiUrlPorDefecto = "https://api.mercavanti.cl";

// The largest terminal.json that is read; a larger one counts as unreadable.
inline constexpr std::size_t kLimiteConfigTerminal = 256u * 1024u;

// Reads terminal.json of `directorio` and the environment. A missing or unreadable file
// counts as empty, and so does anything that is not a regular file (a device, a FIFO, a
// directory) or is larger than kLimiteConfigTerminal, so start-up never blocks or fills
// memory on it; a file that does not read as a ConfigTerminal is the error
// "<path> no es válido: <reason> at line L column C".
Resultado<ConfigTerminal> cargar_config_terminal(const std::filesystem::path& directorio);

// None stays none; otherwise the text without White_Space at its ends, none when empty.
std::optional<std::string> recortar_opcional(const std::optional<std::string>& texto);

// The variable when it is set, valid UTF-8 and not blank; otherwise the file's value.
std::optional<std::string> valor_de_entorno(const char* variable, const std::optional<std::string>& del_archivo);

}  // namespace pos
