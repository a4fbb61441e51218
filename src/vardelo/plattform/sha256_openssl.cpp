// SHA-256 through OpenSSL, off Windows.
#ifndef _WIN32

#include "vardelo/plattform/sha256.hpp"

#include <stdexcept>

#include <openssl/evp.h>

namespace vardelo::plattform {

// Computes SHA-256 over data given in pieces through one EVP context owned by Zustand: the
// constructor initialises it, dazu updates it in call order, and ende finalises it once.
struct Sha256::Zustand {
    EVP_MD_CTX* kontext = nullptr;
    ~Zustand() { EVP_MD_CTX_free(kontext); }
};

Sha256::Sha256() : z_(std::make_unique<Zustand>())
{
    z_->kontext = EVP_MD_CTX_new();
    // If this throws, z_ is already built and frees the context; EVP_MD_CTX_free accepts null.
    if (!z_->kontext || EVP_DigestInit_ex(z_->kontext, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 ist nicht verfügbar.");
}

Sha256::~Sha256() = default;

void Sha256::dazu(const void* daten, std::size_t laenge)
{
    EVP_DigestUpdate(z_->kontext, daten, laenge);
}

Sha256::Pruefsumme Sha256::ende()
{
    Pruefsumme summe{};
    unsigned int laenge = 0;
    EVP_DigestFinal_ex(z_->kontext, summe.data(), &laenge);
    return summe;
}

} // namespace vardelo::plattform

#endif
