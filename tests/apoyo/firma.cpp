/*
 * Produces minisign public keys and signatures from a random key pair, so signature checks can run
 * against real cryptography. The constructor must succeed in starting libsodium before any key
 * exists; publica() and firmar() then only read the key, and share the same key id so a verifier
 * can match them.
 */
#include "apoyo/firma.hpp"

#include <sodium.h>

#include <stdexcept>

namespace pos::prueba {
namespace {

std::string base64(std::string_view bin) {
    // The length macro counts the terminating NUL that libsodium writes, hence the trim below.
    std::string s(sodium_base64_ENCODED_LEN(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    s.resize(s.size() - 1);  // the terminating NUL
    return s;
}

std::string firma_cruda(std::string_view mensaje, const std::string& secreta) {
    std::string f(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(f.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(mensaje.data()), mensaje.size(),
                         reinterpret_cast<const unsigned char*>(secreta.data()));
    return f;
}

}  // namespace

ClaveFirma::ClaveFirma() {
    // A negative result is failure; 1 only means the library was already started, so several keys
    // can be made in one process.
    if (sodium_init() < 0) throw std::runtime_error("sodium_init");
    id_.resize(8);
    publica_.resize(crypto_sign_PUBLICKEYBYTES);
    secreta_.resize(crypto_sign_SECRETKEYBYTES);
    randombytes_buf(id_.data(), id_.size());
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publica_.data()),
                        reinterpret_cast<unsigned char*>(secreta_.data()));
}

std::string ClaveFirma::publica() const {
    // The encoded part is 2 + 8 + 32 = 42 bytes, which makes 56 base64 characters without padding.
    const std::string archivo = "untrusted comment: minisign public key: prueba\n" + base64("Ed" + id_ + publica_) + "\n";
    return base64(archivo);
}

std::string ClaveFirma::firmar(std::string_view datos, bool directa) const {
    std::string mensaje(datos);
    // The prehashed form signs the 64-byte BLAKE2b digest instead of the data. The tag written
    // below, "ED" or "Ed", must agree with this choice, as it tells the verifier which of the two
    // was signed.
    if (!directa) {
        mensaje.assign(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(mensaje.data()), mensaje.size(),
                           reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), nullptr, 0);
    }
    const std::string firma = firma_cruda(mensaje, secreta_);
    const std::string comentario = "timestamp:1750000000\tfile:mercavanti-pos";
    // The second signature covers the first one followed by the trusted comment, so changing
    // either makes it fail.
    const std::string global = firma_cruda(firma + comentario, secreta_);
    const std::string archivo = "untrusted comment: signature from the tests' key\n" +
                                base64((directa ? "Ed" : "ED") + id_ + firma) + "\ntrusted comment: " + comentario +
                                "\n" + base64(global) + "\n";
    // The whole text file is encoded once more, on top of the base64 lines inside it.
    return base64(archivo);
}

}  // namespace pos::prueba
