// The remote-help identifiers: the parsers of the tools' output, the runner with its
// deadline, and the whole search with fake tools placed where the real ones would be.

#include "nube/ayuda_remota.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(IdTeamviewer, LineaClientIdDelRegistro) {
    const auto linea = [](const std::string& valor) {
        return "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\TeamViewer\r\n    ClientID    REG_DWORD    " + valor + "\r\n\r\n";
    };
    const std::pair<std::string, std::optional<std::string>> casos[] = {
        {linea("0x5f5e0ff"), "99999999"},
        {linea("0x5F5E0FF"), "99999999"},
        {linea("0x+1a"), "26"},
        {linea("123456789"), "123456789"},
        {linea("+0042"), "42"},
        {linea("18446744073709551615"), "18446744073709551615"},
        {linea("18446744073709551616"), std::nullopt},  // past 64 bits
        {linea("0xffffffffffffffff"), "18446744073709551615"},
        {linea("0x10000000000000000"), std::nullopt},
        {linea("0x0"), std::nullopt},
        {linea("0"), std::nullopt},
        {linea("0x12G4"), std::nullopt},
        {linea("-5"), std::nullopt},
        {linea("0X1f"), std::nullopt},  // only a lower-case x
        {linea("0x"), std::nullopt},
        {linea("doce"), std::nullopt},
        {"ERROR: The system was unable to find the specified registry key or value.\r\n", std::nullopt},
        {"", std::nullopt},
        // The first ClientID line decides, even when it does not read.
        {"  ClientID REG_SZ x\n  ClientID REG_DWORD 0x10\n", std::nullopt},
        {"ClientIDs REG_DWORD 7\n", "7"},
    };
    for (const auto& [salida, esperado] : casos) EXPECT_EQ(id_teamviewer(salida), esperado) << salida;
}

TEST(IdRustdesk, PrimeraPalabraDeMasDeCincoDigitos) {
    const std::pair<std::string, std::optional<std::string>> casos[] = {
        {"123456789\n", "123456789"},
        {"007123456", "007123456"},  // leading zeros kept
        {"123 456 789\n", std::nullopt},
        {"12345", std::nullopt},
        {"ID: 12345a 1234567", "1234567"},
        {"\xE2\x80\x83" "987654\xE2\x80\x83", "987654"},  // an em space is white space too
        {"", std::nullopt},
    };
    for (const auto& [salida, esperado] : casos) EXPECT_EQ(id_rustdesk(salida), esperado) << salida;
}

// A shell script at `ruta`, made executable.
void guion(const fs::path& ruta, const std::string& cuerpo) {
    fs::create_directories(ruta.parent_path());
    std::ofstream(ruta) << "#!/bin/sh\n" << cuerpo << "\n";
    ::chmod(ruta.c_str(), 0755);
}

TEST(EjecutarOculto, SalidaPlazoYTextoInvalido) {
    prueba::DirectorioTemporal dir;
    guion(dir.ruta() / "eco", "echo \"$@\"; echo ruido >&2; exit 3");
    guion(dir.ruta() / "colgado", "echo antes; sleep 30");
    guion(dir.ruta() / "binario", "printf 'id \\377\\n'");
    // More than a pipe holds, then it ends: drained while it runs, it is not killed.
    guion(dir.ruta() / "charlatan", "head -c 300000 /dev/zero | tr '\\0' 'x'; echo; echo 4242424242");

    // A non-zero exit keeps its text; standard error is not part of it.
    EXPECT_EQ(ejecutar_oculto((dir.ruta() / "eco").string(), {"a b", "c"}), "a b c\n");
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(ejecutar_oculto((dir.ruta() / "colgado").string(), {}, 300ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
    EXPECT_EQ(ejecutar_oculto((dir.ruta() / "binario").string(), {}), std::nullopt);
    auto mucho = ejecutar_oculto((dir.ruta() / "charlatan").string(), {}, 3s);
    ASSERT_TRUE(mucho);
    EXPECT_EQ(mucho->size(), 300000u + 1 + 11);
    EXPECT_EQ(ejecutar_oculto("no-existe-este-programa", {}), std::nullopt);
}

// PATH and the program-files variables, set for one test and restored after it.
class Entorno {
public:
    void poner(const char* nombre, const std::string& valor) {
        const char* antes = std::getenv(nombre);
        guardadas_.emplace_back(nombre, antes ? std::optional<std::string>(antes) : std::nullopt);
        ::setenv(nombre, valor.c_str(), 1);
    }
    void quitar(const char* nombre) {
        const char* antes = std::getenv(nombre);
        guardadas_.emplace_back(nombre, antes ? std::optional<std::string>(antes) : std::nullopt);
        ::unsetenv(nombre);
    }
    ~Entorno() {
        for (auto it = guardadas_.rbegin(); it != guardadas_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> guardadas_;
};

TEST(DetectarAyudaRemota, SinLasHerramientasAmbasNulasAlInstante) {
    prueba::DirectorioTemporal dir;
    Entorno entorno;
    entorno.poner("PATH", dir.ruta().string());
    entorno.quitar("ProgramFiles");
    entorno.quitar("ProgramFiles(x86)");
    const auto inicio = std::chrono::steady_clock::now();
    const AyudaRemota a = detectar_ayuda_remota();
    EXPECT_EQ(a.teamviewer, std::nullopt);
    EXPECT_EQ(a.rustdesk, std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 1s);
}

TEST(DetectarAyudaRemota, HerramientasFalsasEnSuLugar) {
    prueba::DirectorioTemporal dir;
    // The first key hangs (killed at its deadline), the second answers.
    guion(dir.ruta() / "bin" / "reg",
          "case \"$2\" in *WOW6432Node*) printf 'HKEY\\r\\n    ClientID    REG_DWORD    0x5f5e0ff\\r\\n';;"
          " *) sleep 30;; esac");
    // RustDesk only in the 32-bit folder; the 64-bit one has a RustDesk that prints no id.
    guion(dir.ruta() / "pf" / "RustDesk" / "rustdesk.exe", "echo 'sin id'");
    guion(dir.ruta() / "pf86" / "RustDesk" / "rustdesk.exe", "[ \"$1\" = --get-id ] && echo 123456789");
    Entorno entorno;
    entorno.poner("PATH", (dir.ruta() / "bin").string() + ":/usr/bin:/bin");
    entorno.poner("ProgramFiles", (dir.ruta() / "pf").string());
    entorno.poner("ProgramFiles(x86)", (dir.ruta() / "pf86").string());
    const auto inicio = std::chrono::steady_clock::now();
    const AyudaRemota a = detectar_ayuda_remota();
    const auto tardo = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(a.teamviewer, "99999999");
    EXPECT_EQ(a.rustdesk, "123456789");
    EXPECT_GE(tardo, 5s);
    EXPECT_LT(tardo, 7s);
}

}  // namespace
}  // namespace pos
