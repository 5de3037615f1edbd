// pos-ipc: the headless front end.

#include <cstdio>
#include <cstdlib>

#include "lib/frente_ipc.hpp"

int main(int argc, char** argv) {
    pos::lib::FrenteIpc frente(argc, argv);
    const int codigo = pos::lib::ejecutar(frente);
    // The synchronisation worker is never joined: end the process without running
    // static destructors under it.
    std::fflush(nullptr);
    std::_Exit(codigo);
}
