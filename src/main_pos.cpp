// mercavanti-pos: the program, one window on the embedded page.

#include <cstdio>
#include <cstdlib>

#include "inicio.hpp"
#include "ventana/ventana.hpp"

int main(int argc, char** argv) {
    pos::ventana::FrenteVentana frente(argc, argv);
    const int codigo = pos::ejecutar(frente);
    // The synchronisation worker is never joined: end without static destructors under it.
    std::fflush(nullptr);
    std::_Exit(codigo);
}
