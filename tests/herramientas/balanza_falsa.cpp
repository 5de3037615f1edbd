// A serial scale for the page's browser tests: opens a pseudo-terminal pair, prints the path
// of its serial side on the first line, and answers each request of the command with the
// frame given, until it is stopped (or its standard input closes).
//   balanza_falsa FRAME [COMMAND]   COMMAND: "ESC P" (default) or the literal text sent

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: balanza_falsa TRAMA [COMANDO]\n");
        return 2;
    }
    const std::string trama = std::string(argv[1]) + "\r\n";
    const std::string comando = argc > 2 && std::string(argv[2]) != "ESC P" ? argv[2] : std::string("\x1b" "P\r");

    const int maestro = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (maestro < 0 || ::grantpt(maestro) != 0 || ::unlockpt(maestro) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    const char* ruta = ::ptsname(maestro);
    // Held open so the master sees no hang-up while the reader opens and closes its side.
    const int esclavo = ::open(ruta, O_RDWR | O_NOCTTY);
    if (esclavo < 0) {
        std::perror("open");
        return 1;
    }
    std::printf("%s\n", ruta);
    std::fflush(stdout);

    std::string pedido;
    for (;;) {
        pollfd fds[2] = {{maestro, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char b[64];
            if (::read(STDIN_FILENO, b, sizeof b) <= 0) break;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        char buf[256];
        const ssize_t n = ::read(maestro, buf, sizeof buf);
        if (n <= 0) continue;
        pedido.append(buf, static_cast<std::size_t>(n));
        for (std::size_t i; (i = pedido.find(comando)) != std::string::npos;) {
            pedido.erase(0, i + comando.size());
            std::size_t escrito = 0;
            while (escrito < trama.size()) {
                const ssize_t w = ::write(maestro, trama.data() + escrito, trama.size() - escrito);
                if (w <= 0) break;
                escrito += static_cast<std::size_t>(w);
            }
        }
    }
    ::close(esclavo);
    ::close(maestro);
    return 0;
}
