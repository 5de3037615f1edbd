// pos-ipc: the headless front end.

#include <cstdio>
#include <cstdlib>

#include "frente_ipc.hpp"
#include "inicio.hpp"

int main(int argc, char** argv) {
    pos::FrenteIpc frente(argc, argv);
    const int codigo = pos::ejecutar(frente);
    // The synchronisation worker is never joined: end the process without running
    // static destructors under it.
    std::fflush(nullptr);
    std::_Exit(codigo);
}
