/*
 * Opens a serial device in raw mode and moves bytes through it, with poll doing the waiting. The
 * opener checks the settings, opens the device without blocking, sets up the line and returns an
 * object that owns the descriptor. Its reads and writes first wait for the port to be ready, then
 * make the system call. Silence on a read is a normal result of 0 bytes, while a write that finds
 * no room in time is an error.
 */
#include "plataforma/serie.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "plataforma/errno.hpp"

namespace pos::plataforma {
namespace {

// A poll time-out sets no errno, so its text is supplied here.
constexpr const char* kAgotado = "Operation timed out";

// termios takes its own constants rather than plain numbers. Only exact matches are accepted: 9601
// gives none and is not rounded to 9600.
std::optional<speed_t> velocidad(std::uint32_t baudios) {
    switch (baudios) {
        case 50: return B50;
        case 75: return B75;
        case 110: return B110;
        case 134: return B134;
        case 150: return B150;
        case 200: return B200;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 500000: return B500000;
        case 576000: return B576000;
        case 921600: return B921600;
        case 1000000: return B1000000;
        case 1152000: return B1152000;
        case 1500000: return B1500000;
        case 2000000: return B2000000;
        case 2500000: return B2500000;
        case 3000000: return B3000000;
        case 3500000: return B3500000;
        case 4000000: return B4000000;
        default: return std::nullopt;
    }
}

// Waits for `eventos` for at most `espera`: 1 ready, 0 time-out, -1 error (errno set).
int esperar(int fd, short eventos, std::chrono::milliseconds espera) {
    // `revents` is not looked at: a hang-up or an error on the line also counts as ready, and the
    // read or write that follows has to find out.
    pollfd p{fd, eventos, 0};
    for (;;) {
        const int r = ::poll(&p, 1, static_cast<int>(espera.count()));
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

class PuertoTermios final : public PuertoSerie {
public:
    PuertoTermios(int fd, std::chrono::milliseconds espera) : fd_(fd), espera_(espera) {}
    ~PuertoTermios() override { ::close(fd_); }

    Hecho escribir_todo(std::span<const std::uint8_t> datos) override {
        // One write may take only part of the buffer: if 4 of 10 bytes go out, the next turn waits
        // again and sends the other 6. The time-out applies to each wait for room. An empty buffer
        // succeeds without touching the port.
        while (!datos.empty()) {
            const int listo = esperar(fd_, POLLOUT, espera_);
            if (listo < 0) return fallo(texto_errno(errno));
            if (listo == 0) return fallo(kAgotado);
            const ssize_t n = ::write(fd_, datos.data(), datos.size());
            if (n < 0) {
                // EAGAIN means the room was gone by the time of the write, so the loop returns to
                // poll.
                if (errno == EINTR || errno == EAGAIN) continue;
                return fallo(texto_errno(errno));
            }
            datos = datos.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }

    Resultado<std::size_t> leer(std::span<std::uint8_t> destino) override {
        // Taken before the poll, so that the sleep below counts from the start of the call and
        // does not add a second full time-out.
        const auto inicio = std::chrono::steady_clock::now();
        const int listo = esperar(fd_, POLLIN, espera_);
        if (listo < 0) return fallo(texto_errno(errno));
        if (listo == 0) return std::size_t{0};
        for (;;) {
            const ssize_t n = ::read(fd_, destino.data(), destino.size());
            if (n > 0) return static_cast<std::size_t>(n);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return fallo(texto_errno(errno));
            // Nothing to read although poll said so (a hung-up line): wait out the
            // time-out as a silent port would, instead of spinning.
            std::this_thread::sleep_until(inicio + espera_);
            return std::size_t{0};
        }
    }

private:
    int fd_;
    std::chrono::milliseconds espera_;
};

class AbridorTermios final : public AbridorSerie {
public:
    Resultado<std::unique_ptr<PuertoSerie>> abrir(const AjustesSerie& ajustes) override {
        // Checked before the open, so an unsupported rate leaves the device untouched.
        const auto v = velocidad(ajustes.baudios);
        if (!v) return fallo("unsupported baud rate " + std::to_string(ajustes.baudios));
        // The path is passed as a C string; a NUL inside it would open a shorter, different path.
        if (ajustes.puerto.find('\0') != std::string::npos) return fallo("data provided contains a nul byte");
        // Non-blocking: every wait goes through poll with the time-out.
        const int fd = ::open(ajustes.puerto.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return fallo(texto_errno(errno));
        // The port object takes the descriptor at once, so the early returns below close it.
        auto puerto = std::make_unique<PuertoTermios>(fd, ajustes.espera);

        termios t{};
        if (::tcgetattr(fd, &t) != 0) return fallo(texto_errno(errno));
        ::cfmakeraw(&t);
        // CSIZE is a field of several bits and must be cleared before CS8 is set. The other flags
        // removed are parity, the second stop bit and hardware flow control.
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        // CLOCAL ignores the modem control lines, so a cable without them works; CREAD turns the
        // receiver on.
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        // With software flow control on, the bytes 0x11 and 0x13 would be taken as control signals
        // and lost from the data.
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        // With both at 0 a read returns at once with what is there, even nothing; that is why
        // `leer` has to handle a result of 0.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::cfsetispeed(&t, *v) != 0 || ::cfsetospeed(&t, *v) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0) {
            return fallo(texto_errno(errno));
        }
        return std::unique_ptr<PuertoSerie>(std::move(puerto));
    }
};

}  // namespace

AbridorSerie& abridor_serie_sistema() {
    // Made on first use and shared by all callers; it holds no state of its own.
    static AbridorTermios abridor;
    return abridor;
}

}  // namespace pos::plataforma
