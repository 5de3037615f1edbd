// The upkeep of the command connection: no commit of it ever checkpoints, the WAL is copied
// into the database once the connection has been idle (or after many commits in a row) and
// then kept within its limit, even when commits never pause or begin while the start-up
// reading still runs, and what the memos read on the other connection is handed over with what
// the command connection wrote meanwhile, never after another connection wrote.

#include "almacen/mantenimiento.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "almacen/preparar.hpp"
#include "apoyo/temporal.hpp"
#include "estado/cerrojo.hpp"

namespace pos::almacen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Mantener : public ::testing::Test {
protected:
    void SetUp() override {
        auto b = Base::abrir(ruta());
        ASSERT_TRUE(b) << b.error();
        base.emplace(std::move(*b));
        ASSERT_TRUE(preparar_base(*base));
        ASSERT_TRUE(base->ejecutar_lote("CREATE TABLE carga (datos BLOB)"));
    }
    std::string ruta() const { return (dir.ruta() / "pos.db").string(); }
    std::uintmax_t wal() const { return fs::file_size(ruta() + "-wal"); }
    // The WAL header's count of the times the WAL started over (big-endian, at byte 12).
    std::uint32_t vueltas_del_wal() const {
        std::ifstream f(ruta() + "-wal", std::ios::binary);
        unsigned char h[16] = {};
        f.read(reinterpret_cast<char*>(h), sizeof h);
        return std::uint32_t{h[12]} << 24 | std::uint32_t{h[13]} << 16 | std::uint32_t{h[14]} << 8 | h[15];
    }

    std::unique_ptr<Mantenimiento> mantener(OpcionesMantenimiento o, std::vector<Lectura> lecturas = {}) {
        return std::make_unique<Mantenimiento>(*base, ruta(), std::move(lecturas),
                                               [this](const std::function<void(Base&)>& f) {
                                                   auto l = cierre.tomar_primero();
                                                   f(*base);
                                               },
                                               o);
    }
    // `n` transactions of 256 KiB each.
    void escribir(int n) {
        for (int k = 0; k < n; ++k) {
            auto l = cierre.tomar();
            auto r = transaccion(*base, [&] { return base->ejecutar("INSERT INTO carga VALUES (randomblob(262144))"); });
            ASSERT_TRUE(r) << r.error();
        }
    }
    // Polls the condition until it holds, for at most a minute (the machine may be loaded).
    template <class F>
    static bool hasta(F&& cumple) {
        const auto tope = std::chrono::steady_clock::now() + 60s;
        while (!cumple()) {
            if (std::chrono::steady_clock::now() > tope) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    prueba::DirectorioTemporal dir;
    std::optional<Base> base;
    Cerrojo<int> cierre{0};  // the lock the program holds around a command
};

TEST_F(Mantener, NingunCommitCopiaElWalYElOcioLoCopiaYLoAcota) {
    std::int64_t escritos = 97;
    {
        OpcionesMantenimiento nunca;
        nunca.ocio = 1h;
        nunca.maximo_commits = 1000000;
        nunca.limite_wal = 1024 * 1024 * 1024;
        auto m = mantener(nunca);
        m->esperar_precarga();
        // 24 MiB in commits: SQLite's own checkpoint would have run at 4 MiB and started the
        // WAL over, so its file would not have grown past about that.
        escribir(96);
        EXPECT_GT(wal(), 24u * 1024 * 1024);
        EXPECT_EQ(m->puntos(), 0u);
    }
    {
        OpcionesMantenimiento ocioso;
        ocioso.ocio = 20ms;
        ocioso.periodo = 5ms;
        ocioso.limite_wal = 8 * 1024 * 1024;
        ocioso.tope_archivo = ocioso.limite_wal;
        auto m = mantener(ocioso);
        escribir(1);
        ASSERT_TRUE(hasta([&] { return m->puntos() > 0; }));
        const PuntoDeControl p = m->ultimo_punto();
        EXPECT_GT(p.marcos, 6000);
        EXPECT_EQ(p.copiados, p.marcos);
        // A commit after it starts the WAL over and cuts its file down to the limit: the next
        // one, unless a loaded machine left the copier in the middle of a copy as it came.
        int despues = 0;
        do {
            escribir(1);
        } while (++despues < 10 && wal() > static_cast<std::uintmax_t>(ocioso.tope_archivo));
        EXPECT_LE(wal(), static_cast<std::uintmax_t>(ocioso.tope_archivo)) << despues << " commits after the copy";
        escritos += despues;
    }
    // Nothing was lost on the way.
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT COUNT(*) FROM carga"), escritos);
}

TEST_F(Mantener, MuchosCommitsSeguidosSeCopianSinEsperarElOcio) {
    OpcionesMantenimiento seguido;
    seguido.ocio = 1h;
    seguido.maximo_commits = 10;
    seguido.periodo = 5ms;
    auto m = mantener(seguido);
    escribir(12);
    ASSERT_TRUE(hasta([&] { return m->puntos() > 0; }));
    // Bounded while the till stays busy: after the checkpoint the WAL starts over at its limit.
    escribir(2);
    EXPECT_LE(wal(), static_cast<std::uintmax_t>(kLimiteWal));
}

// Commits back to back, never a pause: a passive copy never catches up with them, so past the
// bound the last frames are copied under the lock between two commits and the WAL starts over.
// Every commit succeeds (none finds the database locked) and the file stays near its bound
// while many times that goes through it.
TEST_F(Mantener, SinPausaElWalSeVuelveAEmpezarYQuedaAcotado) {
    OpcionesMantenimiento sin_pausa;
    sin_pausa.ocio = 1h;
    sin_pausa.maximo_commits = 20;
    sin_pausa.periodo = 5ms;
    sin_pausa.limite_wal = 512 * 1024;
    auto m = mantener(sin_pausa);
    m->esperar_precarga();
    escribir(1);
    const std::uint32_t vueltas = vueltas_del_wal();

    // 64 MiB in commits of 16 KiB, each under the lock a command holds, and at least three
    // catch-ups; a minute at most on a loaded machine.
    constexpr std::int64_t kCommit = 16 * 1024, kTotal = 64 * 1024 * 1024;
    std::int64_t escrito = 0;
    std::uintmax_t mayor = 0;
    const auto tope = std::chrono::steady_clock::now() + 60s;
    while ((escrito < kTotal || m->al_dia().veces < 3) && std::chrono::steady_clock::now() < tope) {
        auto l = cierre.tomar();
        auto r = transaccion(*base, [&] { return base->ejecutar("INSERT INTO carga VALUES (randomblob(?1))", kCommit); });
        ASSERT_TRUE(r) << r.error();
        escrito += kCommit;
        mayor = std::max(mayor, wal());
    }
    const AlDia al_dia = m->al_dia();
    EXPECT_GE(al_dia.veces, 3u);
    EXPECT_GE(escrito, kTotal);
    // Without the catch-up the file holds all 64 MiB. With it, the file grows past the bound
    // only by what is committed while the bulk is copied (a few MiB at most, more when the
    // low-priority thread waits for a processor).
    EXPECT_LT(mayor, 24u * 1024 * 1024);
    {
        auto l = cierre.tomar();
        EXPECT_GE(vueltas_del_wal() - vueltas, 3u);
    }
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT COUNT(*) FROM carga"), 1 + escrito / kCommit);
}

// Commits at once after a start on a large file: the last run left a large WAL, and the
// start-up reading takes long. Its read transaction would keep every copy from passing its
// snapshot, so the WAL would grow by all that is committed meanwhile; it gives way once the WAL
// passes its bound instead, and the copies bring the WAL down to its bound and keep it there
// while the commits never pause.
TEST_F(Mantener, CommitsNadaMasArrancarElWalQuedaAcotado) {
    {
        OpcionesMantenimiento nunca;
        nunca.ocio = 1h;
        nunca.maximo_commits = 1000000;
        nunca.limite_wal = 1024 * 1024 * 1024;
        auto m = mantener(nunca);
        m->esperar_precarga();
        escribir(64);  // 16 MiB left in the WAL
    }
    const std::uintmax_t al_arrancar = wal();
    ASSERT_GT(al_arrancar, 16u * 1024 * 1024);
    const std::uint32_t vueltas = vueltas_del_wal();

    OpcionesMantenimiento o;
    o.ocio = 1h;  // never idle: the reading is not tried again
    o.maximo_commits = 20;
    o.periodo = 5ms;
    o.limite_wal = 2 * 1024 * 1024;
    o.tope_archivo = 4 * 1024 * 1024;
    // Half a minute of reading at the least, unless it gives way. The commits begin once it is
    // under way, as the first sale comes while the till still reads.
    std::atomic<bool> leyendo{false};
    Lectura larga = [&leyendo](Base& otra) -> Resultado<Adopcion> {
        // The read transaction's snapshot is taken at its first read of the file.
        POS_ASIGNAR(const auto filas, otra.valor<std::int64_t>("SELECT COUNT(*) FROM carga"));
        leyendo.store(true);
        POS_ASIGNAR(const auto n, otra.valor<std::int64_t>("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1"
                                                           " FROM c WHERE x < 1000000000) SELECT COUNT(*) FROM c"));
        return Adopcion([n, filas](Base&) { (void)n, (void)filas; });
    };
    auto m = mantener(o, {larga});
    ASSERT_TRUE(hasta([&] { return leyendo.load(); }));

    // 48 MiB in commits of 64 KiB from the first moment; a minute at most on a loaded machine.
    constexpr std::int64_t kCommit = 64 * 1024, kTotal = 48 * 1024 * 1024;
    std::int64_t escrito = 0;
    std::uintmax_t mayor = 0;
    bool volvio = false;
    const auto tope = std::chrono::steady_clock::now() + 60s;
    while (escrito < kTotal && std::chrono::steady_clock::now() < tope) {
        auto l = cierre.tomar();
        auto r = transaccion(*base, [&] { return base->ejecutar("INSERT INTO carga VALUES (randomblob(?1))", kCommit); });
        ASSERT_TRUE(r) << r.error();
        escrito += kCommit;
        const std::uintmax_t ahora = wal();
        mayor = std::max(mayor, ahora);
        volvio = volvio || vueltas_del_wal() != vueltas;
    }
    EXPECT_GE(escrito, kTotal);
    EXPECT_GE(m->lecturas_cedidas(), 1u);
    // The WAL started over. Had the reading held on, it would have started over never and grown
    // by all 48 MiB. (SinPausaElWalSeVuelveAEmpezarYQuedaAcotado keeps it near its bound after.)
    EXPECT_TRUE(volvio);
    // Before it gives way the WAL grows by what is committed meanwhile: a loaded machine may
    // leave the low-priority reader unscheduled for a few hundred milliseconds.
    EXPECT_LT(mayor, al_arrancar + 24u * 1024 * 1024);
    m.reset();
    EXPECT_EQ(*base->valor<std::int64_t>("SELECT COUNT(*) FROM carga"), 64 + escrito / kCommit);
}

// A reading that holds a slice of the WAL's bound back from the copier gives way long before the
// bound and reads again at once, from where the WAL is then: the copier never has more than a
// slice to copy while the commits go on.
TEST_F(Mantener, UnaLecturaQueRetieneUnTramoDelWalCedeYVuelveALeer) {
    OpcionesMantenimiento o;
    o.ocio = 1h;  // never idle
    o.periodo = 5ms;
    o.limite_wal = 8 * 1024 * 1024;  // slices of 2 MiB
    o.tope_archivo = 16 * 1024 * 1024;
    std::atomic<int> intentos{0};
    std::atomic<bool> leyendo{false};
    std::atomic<int> adoptadas{0};
    Lectura lectura = [&](Base& otra) -> Resultado<Adopcion> {
        POS_ASIGNAR(const auto filas, otra.valor<std::int64_t>("SELECT COUNT(*) FROM carga"));
        if (++intentos == 1) {
            leyendo = true;
            // Minutes, unless it gives way.
            POS_PROPAGAR(otra.valor<std::int64_t>("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1"
                                                  " FROM c WHERE x < 1000000000) SELECT COUNT(*) FROM c"));
        }
        return Adopcion([&adoptadas, filas](Base&) { (void)filas, ++adoptadas; });
    };
    auto m = mantener(o, {lectura});
    ASSERT_TRUE(hasta([&] { return leyendo.load(); }));
    // 3 MiB in commits of 64 KiB: past a slice, still half the way to the bound.
    for (int k = 0; k < 48; ++k) {
        auto l = cierre.tomar();
        auto r = transaccion(*base, [&] { return base->ejecutar("INSERT INTO carga VALUES (randomblob(65536))"); });
        ASSERT_TRUE(r) << r.error();
    }
    ASSERT_TRUE(hasta([&] { return adoptadas.load() == 1; }));
    m->esperar_precarga();
    EXPECT_EQ(intentos, 2);
    EXPECT_EQ(m->lecturas_cedidas(), 1u);
}

// What the command connection told a memo, in order.
class Oyente : public Derivado {
public:
    explicit Oyente(sqlite3*) {}
    void fila_cambiada(int operacion, std::string_view tabla, std::int64_t rowid) override {
        oido.push_back(std::to_string(operacion) + " " + std::string(tabla) + " " + std::to_string(rowid));
    }
    void transaccion_deshecha() override { oido.push_back("deshecha"); }
    std::vector<std::string> oido;
};

// A memo read while the command connection writes (sales that keep coming) is handed over in the
// same reading, and hears every row the connection changed since the reading began, rollbacks
// among them, and nothing from before; a memo read while another connection writes is thrown
// away (nothing tells what it changed) and read again once the till is idle.
TEST_F(Mantener, LoLeidoMientrasSeEscribeSeAdoptaConLoEscritoDespues) {
    escribir(1);  // before the reading: not heard
    std::vector<std::string> oido;
    int adoptadas = 0, lecturas = 0;
    Lectura leer = [&](Base&) -> Resultado<Adopcion> {
        ++lecturas;
        escribir(2);
        {
            auto l = cierre.tomar();
            EXPECT_TRUE(base->ejecutar_lote("BEGIN; INSERT INTO carga VALUES (x'00'); ROLLBACK"));
        }
        return Adopcion([&](Base& b) {
            ++adoptadas;
            auto& oyente = b.derivado<Oyente>();
            oyente.oido.clear();
            b.repetir_diario(oyente);
            oido = oyente.oido;
        });
    };
    {
        auto m = mantener(OpcionesMantenimiento{}, {leer});
        m->esperar_precarga();
    }
    EXPECT_EQ(lecturas, 1);
    EXPECT_EQ(adoptadas, 1);
    const std::string insercion = std::to_string(SQLITE_INSERT) + " carga ";
    EXPECT_EQ(oido, (std::vector<std::string>{insercion + "2", insercion + "3", insercion + "4", "deshecha"}));

    auto otra = Base::abrir(ruta());
    ASSERT_TRUE(otra) << otra.error();
    adoptadas = 0, lecturas = 0;
    Lectura leer_ajena = [&](Base&) -> Resultado<Adopcion> {
        // Each of the first three tries sees another connection's write after it began.
        if (++lecturas <= 3) EXPECT_TRUE(otra->ejecutar_lote("INSERT INTO carga VALUES (x'00')"));
        return Adopcion([&](Base&) { ++adoptadas; });
    };
    {
        auto m = mantener(OpcionesMantenimiento{}, {leer_ajena});
        m->esperar_precarga();
    }
    EXPECT_EQ(lecturas, 4);
    EXPECT_EQ(adoptadas, 1);
}

// A memory is handed over as soon as it is read, while the next ones are still being read: a
// first request finds what was read first. One read after a write is not handed over, nor is
// anything read after it; what was handed over before stays.
TEST_F(Mantener, CadaMemoriaSeEntregaAlLeerla) {
    std::atomic<int> primera{0}, segunda{0};
    std::atomic<bool> vista_a_tiempo{false};
    Lectura leer_primera = [&](Base&) -> Resultado<Adopcion> { return Adopcion([&](Base&) { ++primera; }); };
    Lectura leer_segunda = [&](Base&) -> Resultado<Adopcion> {
        vista_a_tiempo = hasta([&] { return primera.load() > 0; });
        return Adopcion([&](Base&) { ++segunda; });
    };
    {
        auto m = mantener(OpcionesMantenimiento{}, {leer_primera, leer_segunda});
        m->esperar_precarga();
    }
    EXPECT_TRUE(vista_a_tiempo);
    EXPECT_EQ(primera, 1);
    EXPECT_EQ(segunda, 1);

    // A write of the command connection between the two: each is handed over once, in the
    // same reading.
    primera = 0, segunda = 0;
    int escritas = 0;
    Lectura escribir_antes = [&](Base&) -> Resultado<Adopcion> {
        if (++escritas == 1) escribir(1);
        return Adopcion([&](Base&) { ++segunda; });
    };
    {
        auto m = mantener(OpcionesMantenimiento{}, {leer_primera, escribir_antes});
        m->esperar_precarga();
    }
    EXPECT_EQ(primera, 1);
    EXPECT_EQ(escritas, 1);
    EXPECT_EQ(segunda, 1);
}

}  // namespace
}  // namespace pos::almacen
