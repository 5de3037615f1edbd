#pragma once
// An update-signing key of the tests' own, in the minisign file forms the updater reads.

#include <string>
#include <string_view>

namespace pos::prueba {

class ClaveFirma {
public:
    ClaveFirma();  // a new random key pair and key id

    // base64 of the two-line public-key file.
    std::string publica() const;
    // base64 of the four-line signature file of `datos` (prehashed unless `directa`).
    std::string firmar(std::string_view datos, bool directa = false) const;

private:
    std::string id_;       // 8 bytes
    std::string publica_;  // 32 bytes
    std::string secreta_;  // 64 bytes
};

}  // namespace pos::prueba
