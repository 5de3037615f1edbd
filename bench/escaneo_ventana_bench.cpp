// The sale screen's answer to a scanner in the real window: the program under Xvfb (1024×768)
// with a window manager, on a fresh data folder with a few products, the cashier signed in
// through the window's probe build, then scans typed by xdotool as a scanner
// types them (13 digits 5 ms a key, then Enter). Each scan is timed from its Enter, as the X
// server stamped it (XRecord), to the first picture on the X server's screen that shows its
// product (the chosen product's panel, read from the screen with XShm every ~2 ms): pixels,
// not the page's frame. Then the cashier's Enter adds the line; every ten scans the sale is
// cancelled.
//
//   escaneo_ventana_bench [--escaneos N] [--rafagas N] [--nucleos 6,7] [--ocupado 7] [--nucleos-x 6] [--detalle]
//
// `--nucleos` pins the window's processes (the program and its web process, which inherits
// the affinity); `--ocupado C` runs a busy loop on core C beside them; `--nucleos-x` pins the
// X server, the window manager, xdotool and this bench. POS_VENTANA names the window with its
// probe (default build/mercavanti-pos-sonda, built with the tests), POS_IPC pos-ipc (default
// build/pos-ipc), which makes the data. `--detalle` also times the stages inside the page. Prints the median, the 95th percentile and the longest scan, and the age of the
// picture while the page takes a scan's keys: the longest time the screen's region of the code
// field and the panel went without a change, from the scan's first key to its product shown.
// `--rafagas N` then types N bursts of six scans without waiting for the page between them.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/record.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoyo/proceso.hpp"
#include "ocupar.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using pos::prueba::OpcionesProceso;
using pos::prueba::ProcesoHijo;

// Milliseconds of CLOCK_MONOTONIC, the clock the X server stamps its events with.
double ahora_ms() {
    // Seconds and nanoseconds join in one double, so fractions survive: 12 s and 345,678,900 ns
    // give 12345.6789.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Takes its own copy because it sorts. The index is q * n cut to a whole number and held at the
// last element: of 10 values, 0.5 picks the sixth and 0.95 the tenth. No values give 0, so a run
// without samples still prints.
double percentil(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// With "6,7" the command becomes taskset -c 6,7 followed by the program, and its children inherit
// those cores. An empty list leaves the command as it is.
std::vector<std::string> con_nucleos(const std::string& nucleos, std::vector<std::string> argumentos) {
    if (!nucleos.empty()) argumentos.insert(argumentos.begin(), {"taskset", "-c", nucleos});
    return argumentos;
}

// Pixels, with the right and bottom edges exclusive: x + ancho is the first column outside.
struct Rect {
    int x = 0, y = 0, ancho = 0, alto = 0;
};

Rect rect_de(const Json& j) {
    return {static_cast<int>(j.at("x").get<double>()), static_cast<int>(j.at("y").get<double>()),
            static_cast<int>(j.at("w").get<double>() + 0.999), static_cast<int>(j.at("h").get<double>() + 0.999)};
}

// The smallest rectangle that holds both: {10, 20, 100, 30} and {50, 60, 100, 40} give {10, 20,
// 140, 80}.
Rect unir(const Rect& a, const Rect& b) {
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.ancho, b.x + b.ancho) - x, std::max(a.y + a.alto, b.y + b.alto) - y};
}

// The window through its probe: each line a body of an async function run in the page.
class Ventana {
public:
    explicit Ventana(OpcionesProceso o) : proceso_(std::move(o)) {}

    // Reads lines until one starts with the prefix and drops the others for good. The remaining
    // time is worked out again for each read, so a talkative program cannot stretch the wait.
    // Running out of time and getting no line both give nullopt.
    std::optional<std::string> esperar(std::string_view prefijo, std::chrono::milliseconds espera) {
        const auto limite = std::chrono::steady_clock::now() + espera;
        for (;;) {
            const auto resta =
                std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            if (resta.count() <= 0) return std::nullopt;
            auto linea = proceso_.leer_linea(resta);
            if (!linea) return std::nullopt;
            if (linea->rfind(prefijo, 0) == 0) return linea;
        }
    }

    // The script must be a single line, because the probe takes each line as one body. Answers
    // carry no number, so a script has to be answered before the next one is sent: the first
    // result or error line read is taken as this script's.
    Json evaluar(const std::string& script) {
        if (!proceso_.escribir_linea(script)) throw std::runtime_error("la ventana ya no lee su entrada");
        const auto limite = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < limite) {
            auto linea = proceso_.leer_linea(1s);
            // A second of silence is not a failure. Only the 30 s limit ends the wait.
            if (!linea) continue;
            // 10 is the length of the prefix "resultado ", and the rest of the line is JSON.
            if (linea->rfind("resultado ", 0) == 0) return Json::parse(linea->substr(10));
            if (linea->rfind("error ", 0) == 0) throw std::runtime_error("la página: " + *linea);
        }
        throw std::runtime_error("la página no respondió: " + script);
    }

    // The condition is a JavaScript expression, asked again every 50 ms until it is truthy.
    // Returns false when the time is up, but a script that fails throws from evaluar. The limit is
    // checked between questions, so one slow answer can make the wait longer than asked.
    bool en_pagina(const std::string& condicion, std::chrono::milliseconds espera = 30s) {
        const auto limite = std::chrono::steady_clock::now() + espera;
        while (std::chrono::steady_clock::now() < limite) {
            if (evaluar("return Boolean(" + condicion + ")") == true) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The end of its input is what tells the window to finish. Gives its exit code, or -1 if it
    // has not ended within 15 s.
    int cerrar() {
        proceso_.cerrar_entrada();
        return proceso_.esperar(15s).value_or(-1);
    }

private:
    ProcesoHijo proceso_;
};

// One key press as the X server saw it: its time (the server's milliseconds) and key.
struct Pulsacion {
    // The server's 32-bit counter, which wraps after about 49.7 days. Compare it through signed
    // differences, as al_dato and en_ms do.
    std::uint32_t tiempo;
    KeySym tecla;
};

// The key presses of every client, through the RECORD extension.
class Grabadora {
public:
    // Two connections, because XRecordEnableContext keeps the data one busy for as long as it
    // records. The control one stays free to create the context and later to stop it.
    explicit Grabadora(const std::string& pantalla) {
        control_ = XOpenDisplay(pantalla.c_str());
        datos_ = XOpenDisplay(pantalla.c_str());
        int mayor = 0, menor = 0;
        if (!control_ || !datos_ || !XRecordQueryVersion(control_, &mayor, &menor)) {
            throw std::runtime_error("el servidor X no tiene RECORD");
        }
        XRecordRange* rango = XRecordAllocRange();
        // The first and last event types are the same, so key releases are not recorded.
        rango->device_events.first = KeyPress;
        rango->device_events.last = KeyPress;
        XRecordClientSpec clientes = XRecordAllClients;
        contexto_ = XRecordCreateContext(control_, 0, &clientes, 1, &rango, 1);
        XFree(rango);
        if (!contexto_) throw std::runtime_error("XRecordCreateContext");
        // The context is created on one connection and enabled on the other. Without this round
        // trip the enable could reach the server before the context exists.
        XSync(control_, False);
        // The call blocks its thread until the context is disabled, and al_dato runs on that
        // thread.
        hilo_ = std::thread([this] { XRecordEnableContext(datos_, contexto_, &Grabadora::al_dato, reinterpret_cast<XPointer>(this)); });
    }

    ~Grabadora() {
        // Disabling from the control connection makes the blocked call in hilo_ return. The flush
        // is needed because no later request would push the order out before the join, and both
        // connections must outlive the thread.
        XRecordDisableContext(control_, contexto_);
        XFlush(control_);
        if (hilo_.joinable()) hilo_.join();
        XRecordFreeContext(control_, contexto_);
        XCloseDisplay(datos_);
        XCloseDisplay(control_);
    }

    // A copy, since the recording thread may append at any moment. The list only grows, so a
    // caller can note its size before a scan and read from that index afterwards.
    std::vector<Pulsacion> pulsaciones() {
        std::lock_guard<std::mutex> l(mutex_);
        return pulsaciones_;
    }
    // The smallest lag of a press's arrival here behind its server time: a check of the clocks.
    double retraso_minimo() {
        std::lock_guard<std::mutex> l(mutex_);
        return retraso_minimo_;
    }

private:
    // Runs on hilo_. RECORD also calls it for its own start and end notices, which hold no event,
    // hence the category test. data_len counts units of 4 bytes, so a 32-byte xEvent needs at
    // least 8.
    static void al_dato(XPointer yo, XRecordInterceptData* d) {
        auto& g = *reinterpret_cast<Grabadora*>(yo);
        if (d->category == XRecordFromServer && d->data_len * 4 >= sizeof(xEvent)) {
            const auto* ev = reinterpret_cast<const xEvent*>(d->data);
            if (ev->u.u.type == KeyPress) {
                // Group 0 and level 0 give the key's unshifted symbol, which is enough to tell
                // Return from the digits.
                const KeySym tecla = XkbKeycodeToKeysym(g.control_, ev->u.u.detail, 0, 0);
                const std::uint32_t t = ev->u.keyButtonPointer.time;
                // The subtraction is done in 32 bits and then read as signed, so it survives the
                // counter's wrap: now = 5 and t = 4294967290 give a lag of 11.
                const double retraso =
                    static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(
                        static_cast<std::int64_t>(ahora_ms())) - t));
                std::lock_guard<std::mutex> l(g.mutex_);
                g.pulsaciones_.push_back({t, tecla});
                // Keeps the smallest lag seen. The starting 1e9 remains if no press was recorded.
                g.retraso_minimo_ = std::min(g.retraso_minimo_, retraso);
            }
        }
        // Each block belongs to this callback, so those without a key press are freed too.
        XRecordFreeData(d);
    }

    Display* control_ = nullptr;
    Display* datos_ = nullptr;
    XRecordContext contexto_ = 0;
    std::thread hilo_;
    std::mutex mutex_;
    std::vector<Pulsacion> pulsaciones_;
    double retraso_minimo_ = 1e9;
};

// One look at the screen: when, the whole region's fingerprint and the panel's.
struct Vista {
    // Taken just after the picture was read, in ahora_ms's milliseconds.
    double ms;
    std::uint64_t region, panel;
};

// Mixes the pixels row by row into 64 bits, so equal pictures give equal numbers and a change
// almost surely gives another. Expects 32 bits per pixel. The mask drops the byte that holds no
// colour at depth 24, and bytes_per_line is used because rows may be padded.
std::uint64_t huella(const XImage* img, int x, int y, int ancho, int alto) {
    std::uint64_t h = 1469598103934665603ull;
    for (int fila = y; fila < y + alto; ++fila) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(img->data + fila * img->bytes_per_line) + x;
        for (int i = 0; i < ancho; ++i) h = (h ^ (p[i] & 0xffffffu)) * 1099511628211ull;
    }
    return h;
}

// The screen's region, read every ~2 ms from the X server's own picture.
class Mirador {
public:
    // Both rectangles are in screen coordinates, and the panel must lie inside the region: mirar
    // finds it in the region's picture by subtracting the two corners.
    Mirador(const std::string& pantalla, Rect region, Rect panel) : region_(region), panel_(panel) {
        d_ = XOpenDisplay(pantalla.c_str());
        if (!d_ || !XShmQueryExtension(d_)) throw std::runtime_error("el servidor X no tiene MIT-SHM");
        const int s = DefaultScreen(d_);
        // Created without data, because the size of the shared segment follows from the row length
        // and height that Xlib works out here.
        img_ = XShmCreateImage(d_, DefaultVisual(d_, s), static_cast<unsigned>(DefaultDepth(d_, s)), ZPixmap, nullptr,
                               &shm_, static_cast<unsigned>(region.ancho), static_cast<unsigned>(region.alto));
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(img_->bytes_per_line * img_->height), IPC_CREAT | 0600);
        shm_.shmaddr = img_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(d_, &shm_);
        // The server must have attached the segment before it is marked for removal. Once marked,
        // it disappears with the last detach, so it does not outlive the bench even if that ends
        // abruptly.
        XSync(d_, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        // Room for 1,048,576 views, about 35 minutes at 2 ms each, so the list does not have to be
        // moved while the lock is held.
        vistas_.reserve(1 << 20);
        // Started last, when the connection, the image and the buffer that mirar uses are ready.
        hilo_ = std::thread([this] { mirar(); });
    }

    // The thread has to end first, since it writes into the shared image. After that the server
    // lets go of the segment, and then this process does.
    ~Mirador() {
        fin_ = true;
        hilo_.join();
        XShmDetach(d_, &shm_);
        XDestroyImage(img_);
        shmdt(shm_.shmaddr);
        XCloseDisplay(d_);
    }

    // The views from index `desde` on.
    std::vector<Vista> vistas(std::size_t desde = 0) {
        std::lock_guard<std::mutex> l(mutex_);
        // A start beyond the end is held at the end and gives an empty list.
        return {vistas_.begin() + static_cast<std::ptrdiff_t>(std::min(desde, vistas_.size())), vistas_.end()};
    }
    // The caller's mark before a scan: vistas(mark) later returns only what was seen from there
    // on.
    std::size_t cuantas() {
        std::lock_guard<std::mutex> l(mutex_);
        return vistas_.size();
    }

private:
    void mirar() {
        const Window raiz = DefaultRootWindow(d_);
        double siguiente = ahora_ms();
        while (!fin_) {
            XShmGetImage(d_, raiz, img_, region_.x, region_.y, AllPlanes);
            // Stamped after the read, so a picture's time can be slightly late but is never
            // earlier than the moment it was on screen.
            const double t = ahora_ms();
            const Vista v{t, huella(img_, 0, 0, region_.ancho, region_.alto),
                          huella(img_, panel_.x - region_.x, panel_.y - region_.y, panel_.ancho, panel_.alto)};
            {
                std::lock_guard<std::mutex> l(mutex_);
                vistas_.push_back(v);
            }
            // Keeps a 2 ms rhythm without catching up. From 100, a read stamped 100.4 sets the
            // next at 102, while one stamped 107 sets it at 107, so the next read follows at once
            // and the missed ones are skipped.
            siguiente = std::max(siguiente + 2.0, t);
            const double resta = siguiente - ahora_ms();
            if (resta > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(resta * 1e3)));
        }
    }

    Display* d_ = nullptr;
    XShmSegmentInfo shm_{};
    XImage* img_ = nullptr;
    Rect region_, panel_;
    std::thread hilo_;
    // Set by the destructor's thread and read by hilo_, hence atomic.
    std::atomic<bool> fin_{false};
    std::mutex mutex_;
    std::vector<Vista> vistas_;
};

// barras is what the scans type, and nombre is what the page's panel is compared with.
struct Producto {
    std::string codigo, barras, nombre;
};

// The data folder: a user and the products, through pos-ipc's line protocol.
void preparar_datos(const std::string& pos_ipc, const fs::path& datos, const std::vector<Producto>& productos) {
    OpcionesProceso o;
    o.argumentos = {pos_ipc};
    o.entorno = pos::prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME="});
    o.entorno.push_back("XDG_DATA_HOME=" + datos.string());
    ProcesoHijo ipc(o);
    int id = 0;
    // One request, one answer, strictly in turn. An answer without "ok" throws, so a run never
    // starts on half-made data.
    auto pedir = [&](const std::string& cmd, Json args) {
        ipc.escribir_linea(Json{{"id", ++id}, {"cmd", cmd}, {"args", std::move(args)}}.dump());
        auto linea = ipc.leer_linea(30s);
        if (!linea) throw std::runtime_error("pos-ipc no respondió a " + cmd);
        const Json r = Json::parse(*linea);
        if (!r.contains("ok")) throw std::runtime_error(cmd + ": " + r.dump());
    };
    pedir("crear_usuario", {{"usuario", {{"nombre", "Ana Pérez"}, {"rol", "administrador"}, {"pin", "4821"}}}});
    int n = 1;
    for (const auto& p : productos) {
        char uuid[40];
        // The products get fixed, distinct ids: the first ends in 000000000001. The 36 characters
        // and the final zero fit in the buffer.
        std::snprintf(uuid, sizeof uuid, "01957a3b-c000-7000-8000-%012d", n++);
        pedir("crear_producto", {{"terminal", "CAJA01"},
                                 {"producto",
                                  {{"id", uuid}, {"codigo", p.codigo}, {"codigoBarras", p.barras}, {"nombre", p.nombre},
                                   {"precioUnitario", 990}, {"stockInicial", 100000},
                                   {"creadoEn", "2026-01-01T12:00:00.000Z"}, {"unidad", "u"}}}});
    }
    // pos-ipc must have ended, and ended well, before the window opens the same data folder.
    ipc.cerrar_entrada();
    if (ipc.esperar(30s).value_or(-1) != 0) throw std::runtime_error("pos-ipc no terminó bien");
}

// In the page, for `--detalle`: each scan's Enter as the page got it, the bridge's request and
// answer, the panel in the document and the next frame, in the wall clock's milliseconds.
// The page takes a key when the window's count of keys sees it, its first listener.
constexpr const char* kDetalle =
    "const ms = () => performance.timeOrigin + performance.now(); window.__detalle = []; let actual = null;"
    " let llamada = null; let tecla = 0;"
    " const o = window.webkit.messageHandlers.posOrden; const contar = o.postMessage.bind(o);"
    " o.postMessage = (n) => { tecla = ms(); return contar(n); };"
    " window.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !document.querySelector('.caja__elegido'))"
    " actual = { tecla }; }, true);"
    " const m = window.webkit.messageHandlers.pos; const enviar = m.postMessage.bind(m);"
    " m.postMessage = (texto) => { const l = { envio: ms(), cmd: JSON.parse(texto).cmd }; llamada = l;"
    " const p = enviar(texto); p.then(() => { l.respuesta = ms(); }); return p; };"
    " new MutationObserver(() => { const a = actual; if (!a || !document.querySelector('.caja__elegido')) return;"
    " actual = null; a.documento = ms(); if (llamada && llamada.envio >= a.tecla) Object.assign(a, llamada);"
    " requestAnimationFrame(() => { a.cuadro = ms(); window.__detalle.push(a); }); })"
    ".observe(document.body, { subtree: true, childList: true }); return 1";

// Where a scan's time went, stage by stage: medians over the scans.
void imprimir_detalle(const Json& detalle, const std::vector<double>& enters, const std::vector<double>& mostrados) {
    // The page stamps in wall time and the X side in monotonic time. Reading both clocks back to
    // back gives the offset to subtract: with wall 1,000,500 and monotonic 400 it is 1,000,100, so
    // a page stamp of 1,000,650 becomes 550.
    timespec real{}, mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const double desfase = (static_cast<double>(real.tv_sec - mono.tv_sec)) * 1e3 +
                           static_cast<double>(real.tv_nsec - mono.tv_nsec) / 1e6;
    // Records and scans are paired only by their order. With unequal counts, as after a scan that
    // was never shown, the pairs could be shifted, so no stages are printed.
    if (!detalle.is_array() || detalle.size() != enters.size()) {
        std::printf("detail: %zu page records for %zu scans, not matched\n", detalle.is_array() ? detalle.size() : 0,
                    enters.size());
        return;
    }
    // The order must match the indexes of tramos: each stage starts where the one before it ends.
    const char* etapas[] = {"X server's Enter → the page's keydown", "keydown → the bridge's request",
                            "request → its answer in the page", "answer → the panel in the document",
                            "document → the page's next frame", "frame → the pixels on the X server"};
    std::vector<double> tramos[6];
    std::string comandos;
    for (std::size_t i = 0; i < enters.size(); ++i) {
        const Json& a = detalle[i];
        // True when the page saw a request and its answer for this scan. Otherwise stages 1 to 3
        // get no sample from it, and their medians cover fewer scans than the rest.
        const bool puente = a.contains("envio") && a.contains("respuesta");
        if (puente && comandos.find(a["cmd"].get<std::string>()) == std::string::npos) comandos += " " + a["cmd"].get<std::string>();
        const double evento = a["tecla"].get<double>() - desfase, documento = a["documento"].get<double>() - desfase;
        const double cuadro = a["cuadro"].get<double>() - desfase;
        tramos[0].push_back(evento - enters[i]);
        if (puente) {
            tramos[1].push_back(a["envio"].get<double>() - desfase - evento);
            // Both stamps come from the page, so the offset cancels out.
            tramos[2].push_back(a["respuesta"].get<double>() - a["envio"].get<double>());
            tramos[3].push_back(documento - (a["respuesta"].get<double>() - desfase));
        }
        tramos[4].push_back(cuadro - documento);
        // The one stage that runs from the page's clock to the screen's, so an error in the offset
        // shows here and, with the opposite sign, in the first stage.
        tramos[5].push_back(mostrados[i] - cuadro);
    }
    std::printf("detail (the bridge's command:%s):\n", comandos.c_str());
    for (int k = 0; k < 6; ++k) {
        std::printf("  %-40s median %6.1f ms, p95 %6.1f ms\n", etapas[k], percentil(tramos[k], 0.5),
                    percentil(tramos[k], 0.95));
    }
}

// Waits for the tool to end. For xdotool that means the keys have been sent, not that the page has
// handled them.
int correr(const std::vector<std::string>& entorno_x, const std::string& nucleos_x, std::vector<std::string> argumentos) {
    OpcionesProceso o;
    o.argumentos = con_nucleos(nucleos_x, std::move(argumentos));
    o.entorno = entorno_x;
    ProcesoHijo p(o);
    return p.esperar();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int escaneos = 60, rafagas = 0;
        std::string nucleos, ocupado, nucleos_x;
        bool detalle = false;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // The only option without a value, so it is handled before the check for one. The
            // others use two arguments, hence the second ++i below.
            if (a == "--detalle") {
                detalle = true;
                continue;
            }
            if (i + 1 >= argc) throw std::runtime_error("falta el valor de " + a);
            if (a == "--escaneos") escaneos = std::stoi(argv[i + 1]);
            else if (a == "--rafagas") rafagas = std::stoi(argv[i + 1]);
            else if (a == "--nucleos") nucleos = argv[i + 1];
            else if (a == "--ocupado") ocupado = argv[i + 1];
            else if (a == "--nucleos-x") nucleos_x = argv[i + 1];
            else throw std::runtime_error("opción desconocida: " + a);
            ++i;
        }
        const char* env_ventana = std::getenv("POS_VENTANA");
        const char* env_ipc = std::getenv("POS_IPC");
        // A variable that is set but empty counts as unset. Relative paths are taken from the
        // directory the bench is started in.
        const std::string ventana_ruta = fs::absolute(env_ventana && *env_ventana ? env_ventana : "build/mercavanti-pos-sonda");
        const std::string ipc_ruta = fs::absolute(env_ipc && *env_ipc ? env_ipc : "build/pos-ipc");

        std::vector<Producto> productos;
        // Ten products: number 3 gets code 103, barcode 7802000000003 and the name "Producto de
        // prueba 3". Five digits after the fixed eight make the 13 a scan types.
        for (int i = 1; i <= 10; ++i) {
            char barras[16];
            std::snprintf(barras, sizeof barras, "78020000%05d", i);
            productos.push_back({std::to_string(100 + i), barras, "Producto de prueba " + std::to_string(i)});
        }

        char plantilla[] = "/tmp/escaneo-ventana-XXXXXX";
        if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp");
        const fs::path dir = plantilla;
        preparar_datos(ipc_ruta, dir / "datos", productos);

        // The X server and its window manager.
        OpcionesProceso ox;
        // With -displayfd 1 the server picks a free display itself and writes its number to
        // standard output once it is ready. The line read below is therefore both the name and the
        // signal to go on.
        ox.argumentos = con_nucleos(nucleos_x, {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        ox.entorno = pos::prueba::entorno_sin({"DISPLAY=", "WAYLAND_DISPLAY="});
        ox.grupo_propio = true;
        ProcesoHijo xvfb(ox);
        const std::string numero = xvfb.leer_linea(20s).value_or("");
        if (numero.empty()) throw std::runtime_error("Xvfb no dio su pantalla");
        const std::string pantalla = ":" + numero;
        // Without the caller's displays and session bus, the tools can reach only the X server
        // started here.
        auto entorno_x = pos::prueba::entorno_sin({"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="});
        entorno_x.push_back("DISPLAY=" + pantalla);
        OpcionesProceso om;
        om.argumentos = con_nucleos(nucleos_x, {"matchbox-window-manager", "-use_titlebar", "no"});
        om.entorno = entorno_x;
        om.grupo_propio = true;
        ProcesoHijo gestor(om);
        // taskset covers only the children, so the bench pins itself here, before its recording
        // and watching threads start, because they inherit the mask. Each item must be one core
        // number: "6,7" is read as 6, then 7, where the missing comma makes the search stop at the
        // text's end.
        if (!nucleos_x.empty()) {
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            for (std::size_t i = 0; i < nucleos_x.size();) {
                const std::size_t fin = std::min(nucleos_x.find(',', i), nucleos_x.size());
                CPU_SET(std::stoi(nucleos_x.substr(i, fin - i)), &cpus);
                i = fin + 1;
            }
            sched_setaffinity(0, sizeof cpus, &cpus);
        }
        Display* d = XOpenDisplay(pantalla.c_str());
        if (!d) throw std::runtime_error("no se pudo abrir " + pantalla);

        // The busy loop ends with the bench, whatever ends it.
        struct Bucle {
            pid_t pid = -1;
            ~Bucle() {
                // A pid of -1 would make kill signal every process this user may signal, and 0 the
                // bench's own group, so the destructor must stop here when no loop was started.
                if (pid <= 0) return;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        } bucle;
        if (!ocupado.empty()) bucle.pid = pos::bench::ocupar(ocupado);

        // The window, on the cores given.
        OpcionesProceso ov;
        ov.argumentos = con_nucleos(nucleos, {ventana_ruta});
        // Variables the caller may have set are dropped first, and the run's own values are added
        // after. Data and cache then both lie in the temporary directory.
        ov.entorno = pos::prueba::entorno_sin({"MERCAVANTI_", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "DISPLAY=",
                                               "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "POS_VENTANA"});
        for (std::string e : {"DISPLAY=" + pantalla, "XDG_DATA_HOME=" + (dir / "datos").string(),
                              "XDG_CACHE_HOME=" + (dir / "cache").string(),
                              std::string("NO_AT_BRIDGE=1"),
                              std::string("MERCAVANTI_ACTUALIZACIONES=https://127.0.0.1:9/x.json")}) {
            ov.entorno.push_back(e);
        }
        ov.grupo_propio = true;
        Ventana ventana(ov);
        // The probe reports the load in a line of its own. Scripts are sent only after it, since
        // evaluar needs a page to run them in.
        if (!ventana.esperar("cargada app://localhost/index.html", 90s)) throw std::runtime_error("la página no cargó");
        if (!ventana.en_pagina("document.querySelector('input[aria-label=\"PIN\"]')", 60s)) {
            throw std::runtime_error("no se vio el ingreso");
        }
        // Finds each key by its text or its aria-label and pauses 50 ms after each click. The
        // digits must be the PIN that preparar_datos gave the user.
        ventana.evaluar("const tecla = (t) => [...document.querySelectorAll('.teclado-pin button')]"
                        ".find((b) => b.textContent === t || b.getAttribute('aria-label') === t);"
                        " for (const t of ['4', '8', '2', '1', 'Aceptar']) { tecla(t).click();"
                        " await new Promise((r) => setTimeout(r, 50)); } return 1");
        if (!ventana.en_pagina("document.getElementById('raiz').innerText.includes('Vender')", 60s)) {
            throw std::runtime_error("no se llegó al inicio");
        }
        ventana.evaluar("window.dispatchEvent(new KeyboardEvent('keydown', {key: '1'})); return 1");
        // True while the code field has the focus. Scans are plain key presses that go wherever
        // the focus is, so this has to hold before each one.
        const std::string en_codigo = "document.activeElement?.getAttribute('role') === 'combobox'";
        if (!ventana.en_pagina(en_codigo, 60s)) throw std::runtime_error("no se llegó al campo del código");

        // Where the page is on the screen: the window that has the focus (the web view's
        // toplevel), the pointer out of the way.
        Window foco = 0;
        int revertir = 0;
        for (int i = 0; i < 100; ++i) {
            XGetInputFocus(d, &foco, &revertir);
            // The values None (0) and PointerRoot (1) are not windows, so only a larger number
            // names a real one. Polled for up to 10 s.
            if (foco > PointerRoot) break;
            std::this_thread::sleep_for(100ms);
        }
        if (foco <= PointerRoot) throw std::runtime_error("ninguna ventana tiene el foco");
        int ox0 = 0, oy0 = 0;
        Window hijo = 0;
        // Gives the screen position of the window's top left corner, which turns the page's
        // coordinates into the screen's further down.
        XTranslateCoordinates(d, foco, DefaultRootWindow(d), 0, 0, &ox0, &oy0, &hijo);
        correr(entorno_x, nucleos_x, {"xdotool", "mousemove", "1020", "764"});

        // The script put before this one must define e, the element to measure.
        const std::string caja_de = "const r = e.getBoundingClientRect(); return {x: r.x, y: r.y, w: r.width, h: r.height}";
        Rect campo = rect_de(ventana.evaluar("const e = document.activeElement; " + caja_de));

        // One xdotool run for the 13 digits and Return, 5 ms apart. It returns when the keys are
        // sent, so callers have to wait for the page themselves.
        auto escanear = [&](const Producto& p) {
            std::vector<std::string> teclas = {"xdotool", "key", "--delay", "5"};
            for (const char c : p.barras) teclas.emplace_back(1, c);
            teclas.emplace_back("Return");
            correr(entorno_x, nucleos_x, teclas);
        };
        const std::string sin_elegido = "!document.querySelector('.caja__elegido')";
        // Presses Escape up to six times and gives the page up to 3 s after each one. The sale
        // counts as cancelled only when its table has no rows and the code field has the focus
        // again, which the next scan needs.
        auto vaciar = [&] {
            for (int i = 0; i < 6; ++i) {
                correr(entorno_x, nucleos_x, {"xdotool", "key", "Escape"});
                if (ventana.en_pagina("!document.querySelector('.caja__tabla tbody tr') && " + en_codigo, 3s)) return;
            }
            throw std::runtime_error("la venta no se anuló");
        };

        // Each product's panel once, to know where it is; then its picture there.
        Rect panel;
        for (std::size_t i = 0; i < productos.size(); ++i) {
            escanear(productos[i]);
            // Dumping the name as JSON makes it a quoted and escaped JavaScript string.
            if (!ventana.en_pagina("document.querySelector('.caja__elegido strong')?.textContent === " +
                                   Json(productos[i].nombre).dump())) {
                throw std::runtime_error("no se mostró " + productos[i].nombre);
            }
            const Rect r = rect_de(ventana.evaluar("const e = document.querySelector('.caja__elegido'); " + caja_de));
            // The panel can vary with the product, so the watched area is the union over all ten.
            // The first one is taken as it is, since joining it to an empty Rect would stretch the
            // area to the corner 0, 0.
            panel = i == 0 ? r : unir(panel, r);
            correr(entorno_x, nucleos_x, {"xdotool", "key", "Return"});
            if (!ventana.en_pagina(sin_elegido)) throw std::runtime_error("la línea no se agregó");
        }
        vaciar();
        // From page to screen coordinates. This has to come before the region is joined and handed
        // to the Mirador, which reads from the root window.
        campo.x += ox0, campo.y += oy0, panel.x += ox0, panel.y += oy0;
        const Rect region = unir(campo, panel);
        Grabadora grabadora(pantalla);
        Mirador mirador(pantalla, region, panel);
        // The panel's picture when it shows a product is known once the page says it does and the
        // picture has stood still for a while; the scan showed it when that picture first came.
        auto quieto = [&](double ms) {
            // The last 400 views are about 800 ms at 2 ms each, enough for the 100 to 300 ms asked
            // for here. Gives nullopt if the views span less than that time or the panel changed
            // within it. Changes in the rest of the region do not count.
            const auto vistas = mirador.vistas(mirador.cuantas() > 400 ? mirador.cuantas() - 400 : 0);
            if (vistas.empty() || vistas.back().ms - vistas.front().ms < ms) return std::optional<std::uint64_t>();
            const std::uint64_t ultimo = vistas.back().panel;
            for (auto it = vistas.rbegin(); it != vistas.rend() && vistas.back().ms - it->ms < ms; ++it) {
                if (it->panel != ultimo) return std::optional<std::uint64_t>();
            }
            return std::optional<std::uint64_t>(ultimo);
        };
        // Waits up to 20 s for the panel to stand still for the given time and returns its
        // fingerprint, or 0 if it is still changing then.
        auto esperar_quieto = [&](double ms) {
            const double limite = ahora_ms() + 20000;
            while (!quieto(ms) && ahora_ms() < limite) std::this_thread::sleep_for(10ms);
            return quieto(ms).value_or(0);
        };
        std::this_thread::sleep_for(300ms);
        // Installed after the round that measured the panels, so that the page's records start
        // with the first timed scan and pair with enters.
        if (detalle) ventana.evaluar(kDetalle);
        auto es_enter = [](KeySym k) { return k == XK_Return; };
        std::vector<double> tiempos, edades, enters, mostrados;
        int perdidos = 0;
        for (int i = 0; i < escaneos; ++i) {
            if (i > 0 && i % 10 == 0) {
                vaciar();
                std::this_thread::sleep_for(300ms);
            }
            std::this_thread::sleep_for(150ms);
            const Producto& p = productos[static_cast<std::size_t>(i) % productos.size()];
            // The panel's area with no product in it. The loop below uses it to tell a painted
            // product from one that is only in the document.
            const std::uint64_t vacio = esperar_quieto(100);
            // Both marks are taken before the keys are sent, so what lies beyond them belongs to
            // this scan.
            const std::size_t antes_teclas = grabadora.pulsaciones().size();
            const std::size_t antes_vistas = mirador.cuantas();
            escanear(p);
            // The scan's keys as the server stamped them: its first key and its Enter.
            std::optional<std::uint32_t> primera, enter;
            // The presses arrive through the recording thread and may lag behind xdotool's end, so
            // they are polled for up to 5 s. The first press after the mark is the scan's first
            // key.
            for (int intento = 0; intento < 500 && !enter; ++intento) {
                const auto teclas = grabadora.pulsaciones();
                for (std::size_t k = antes_teclas; k < teclas.size(); ++k) {
                    if (!primera) primera = teclas[k].tiempo;
                    if (es_enter(teclas[k].tecla)) {
                        enter = teclas[k].tiempo;
                        break;
                    }
                }
                if (!enter) std::this_thread::sleep_for(10ms);
            }
            if (!enter) throw std::runtime_error("no se grabó el Enter del escaneo");
            // The monotonic milliseconds of a server time, near now.
            const auto base = static_cast<std::int64_t>(ahora_ms());
            // Turns a 32-bit stamp into full milliseconds by its signed distance from now, which
            // also holds across the wrap: with base 4294967300 and t 4294967290 the distance is
            // 10, giving 4294967290. Valid for stamps within about 24 days of now.
            auto en_ms = [base](std::uint32_t t) {
                return static_cast<double>(base - static_cast<std::int32_t>(static_cast<std::uint32_t>(base) - t));
            };
            const double t_enter = en_ms(*enter), t_primera = en_ms(*primera);
            std::optional<double> mostrado;
            const std::string es_este =
                "document.querySelector('.caja__elegido strong')?.textContent === " + Json(p.nombre).dump();
            const double limite = ahora_ms() + 20000;
            while (!mostrado && ahora_ms() < limite) {
                const auto ahora = quieto(200);
                // Three conditions: the panel has stood still for 200 ms, it is not the empty one,
                // and the page names this product. The page is asked last, so it is left alone
                // while the picture is still changing.
                if (!ahora || *ahora == vacio || ventana.evaluar("return " + es_este) != true) {
                    std::this_thread::sleep_for(10ms);
                    continue;
                }
                // Looks back for the first view after the Enter with the settled picture, so the
                // time spent confirming it is not counted: a picture that came after 48 ms and was
                // confirmed after 250 counts as 48.
                for (const auto& v : mirador.vistas(antes_vistas)) {
                    if (v.ms > t_enter && v.panel == *ahora) {
                        mostrado = v.ms;
                        break;
                    }
                }
            }
            // A scan never shown is counted apart and adds nothing to the times. The number of
            // different panel pictures tells whether the screen changed at all.
            if (!mostrado) {
                ++perdidos;
                std::set<std::uint64_t> vistos;
                for (const auto& v : mirador.vistas(antes_vistas)) vistos.insert(v.panel);
                std::fprintf(stderr, "escaneo %d: su producto no se vio en 20 s (%zu pictures of the panel; the page: %s)\n",
                             i, vistos.size(),
                             ventana.evaluar("return document.querySelector('.caja__elegido')?.innerText ?? 'none'").dump().c_str());
            } else {
                tiempos.push_back(*mostrado - t_enter);
                // enters and mostrados grow together and only for scans that were shown, as
                // imprimir_detalle pairs them by index.
                enters.push_back(t_enter);
                mostrados.push_back(*mostrado);
                // The longest the picture stood still from the first key to the product.
                double ultima = t_primera, edad = 0;
                std::uint64_t previa = 0;
                bool hay_previa = false;
                // Measures the gaps between changes of the whole region. With the first key at 0,
                // changes at 30 and 70 and the product at 160, the gaps are 30, 40 and 90, so the
                // age is 90.
                for (const auto& v : mirador.vistas(antes_vistas)) {
                    if (v.ms > *mostrado) break;
                    // The first view has nothing to be compared with, and changes before the first
                    // key are not part of the scan.
                    if (hay_previa && v.region != previa && v.ms >= t_primera) {
                        edad = std::max(edad, v.ms - ultima);
                        ultima = v.ms;
                    }
                    previa = v.region;
                    hay_previa = true;
                }
                // Adds the last stretch, from the latest change counted to the product's picture.
                edades.push_back(std::max(edad, *mostrado - ultima));
            }
            // The cashier's Enter adds the line: the panel goes.
            correr(entorno_x, nucleos_x, {"xdotool", "key", "Return"});
            // The panel has to be gone before the next round, which takes its empty picture as the
            // reference.
            if (!ventana.en_pagina(sin_elegido)) throw std::runtime_error("la línea no se agregó");
        }
        if (detalle) imprimir_detalle(ventana.evaluar("return window.__detalle"), enters, mostrados);
        // A small lag of zero or more fits the assumption that the server stamps with
        // CLOCK_MONOTONIC. A negative or huge one would make the times printed here meaningless.
        const double retraso = grabadora.retraso_minimo();
        std::printf("window%s%s, %zu scans%s: scan's Enter → its product on screen median %.0f ms, p95 %.0f ms, max %.0f ms;"
                    " picture's age while a scan's keys are taken median %.0f ms, p95 %.0f ms, max %.0f ms"
                    " (press seen here at least %.1f ms after its server time)\n",
                    nucleos.empty() ? "" : (" on cores " + nucleos).c_str(),
                    ocupado.empty() ? "" : (", busy loop on " + ocupado).c_str(), tiempos.size(),
                    perdidos ? (", " + std::to_string(perdidos) + " never shown").c_str() : "", percentil(tiempos, 0.5),
                    percentil(tiempos, 0.95), tiempos.empty() ? 0 : *std::max_element(tiempos.begin(), tiempos.end()),
                    percentil(edades, 0.5), percentil(edades, 0.95),
                    edades.empty() ? 0 : *std::max_element(edades.begin(), edades.end()), retraso);
        std::fflush(stdout);

        // Bursts of six scans, one after another as a scanner sends them, 0 to 300 ms apart (not
        // waiting for the page): the longest the picture stood still from a burst's first key to
        // its last product on screen, and the time from the burst's last Enter to that product.
        if (rafagas > 0) {
            vaciar();
            // Milliseconds to wait before each of the six scans. Burst r uses row r % 5, so the
            // sixth burst repeats the first row.
            const int pausas[][6] = {{0, 0, 0, 0, 0, 0}, {0, 300, 20, 150, 0, 80}, {5, 5, 250, 5, 5, 5},
                                     {120, 0, 300, 40, 0, 200}, {0, 60, 0, 300, 10, 0}};
            std::vector<double> quietos, finales;
            for (int r = 0; r < rafagas; ++r) {
                std::this_thread::sleep_for(300ms);
                const std::size_t antes_teclas = grabadora.pulsaciones().size();
                const std::size_t antes_vistas = mirador.cuantas();
                const auto& pausa = pausas[r % 5];
                const Producto* ultimo = nullptr;
                for (int k = 0; k < 6; ++k) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(pausa[k]));
                    // Goes on through the products from burst to burst: the first takes indexes 0
                    // to 5, the second 6 to 9, then 0 and 1. Six in a row out of ten are all
                    // different, so the last name cannot belong to an earlier scan of the same
                    // burst.
                    ultimo = &productos[static_cast<std::size_t>(r * 6 + k) % productos.size()];
                    escanear(*ultimo);
                }
                const std::string es_este =
                    "document.querySelector('.caja__elegido strong')?.textContent === " + Json(ultimo->nombre).dump();
                if (!ventana.en_pagina(es_este, 60s)) throw std::runtime_error("la ráfaga no terminó");
                // The fingerprint of the last product's panel after 300 ms without a change. The
                // search below looks for its first appearance after the last Enter.
                const auto final_ = esperar_quieto(300);
                const auto teclas = grabadora.pulsaciones();
                const auto base = static_cast<std::int64_t>(ahora_ms());
                auto en_ms = [base](std::uint32_t t) {
                    return static_cast<double>(base - static_cast<std::int32_t>(static_cast<std::uint32_t>(base) - t));
                };
                // Zero means not found yet. primera keeps the burst's first key, while
                // ultimo_enter is overwritten by each Enter and so ends as the last one.
                double primera = 0, ultimo_enter = 0;
                for (std::size_t k = antes_teclas; k < teclas.size(); ++k) {
                    if (primera == 0) primera = en_ms(teclas[k].tiempo);
                    if (es_enter(teclas[k].tecla)) ultimo_enter = en_ms(teclas[k].tiempo);
                }
                const auto vistas = mirador.vistas(antes_vistas);
                double mostrado = 0;
                for (const auto& v : vistas) {
                    if (v.ms > ultimo_enter && v.panel == final_) {
                        mostrado = v.ms;
                        break;
                    }
                }
                double ultima = primera, quieto_max = 0;
                // The same measure as for a single scan, over the whole burst: gaps between region
                // changes from its first key up to the last product's picture.
                for (std::size_t k = 1; k < vistas.size() && vistas[k].ms <= mostrado; ++k) {
                    if (vistas[k].region != vistas[k - 1].region && vistas[k].ms >= primera) {
                        quieto_max = std::max(quieto_max, vistas[k].ms - ultima);
                        ultima = vistas[k].ms;
                    }
                }
                quietos.push_back(std::max(quieto_max, mostrado - ultima));
                finales.push_back(mostrado - ultimo_enter);
                correr(entorno_x, nucleos_x, {"xdotool", "key", "Return"});
                if (!ventana.en_pagina(sin_elegido)) throw std::runtime_error("la línea no se agregó");
                // Each burst starts from an empty sale, with the focus in the code field.
                vaciar();
            }
            std::printf("bursts of six scans, %d: picture's age while their keys are taken median %.0f ms, p95 %.0f ms,"
                        " max %.0f ms; last Enter → its product on screen median %.0f ms, max %.0f ms\n",
                        rafagas, percentil(quietos, 0.5), percentil(quietos, 0.95),
                        *std::max_element(quietos.begin(), quietos.end()), percentil(finales, 0.5),
                        *std::max_element(finales.begin(), finales.end()));
            std::fflush(stdout);
        }
        XCloseDisplay(d);
        // A window that ends badly makes the bench return 1, even though its figures are already
        // printed.
        const int codigo = ventana.cerrar();
        std::error_code ec;
        // Only after the window has been closed, since its data and cache are in there. With the
        // error code, a failed removal does not throw and leaves the result alone.
        fs::remove_all(dir, ec);
        return codigo == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "escaneo_ventana_bench: %s\n", e.what());
        return 1;
    }
}
