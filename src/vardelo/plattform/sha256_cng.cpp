// SHA-256 through Windows' CNG (bcrypt.dll), which every Windows since Vista has.
#ifdef _WIN32

#include "vardelo/plattform/sha256.hpp"

#include <stdexcept>

#include "vardelo/plattform/windows_kopf.hpp"
#include <bcrypt.h>

namespace vardelo::plattform {

// Computes SHA-256 over data given in pieces: the constructor opens a CNG provider and a hash on
// it, dazu feeds that hash in call order, and ende finishes it once.
struct Sha256::Zustand {
    BCRYPT_ALG_HANDLE algorithmus = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Zustand()
    {
        // The hash goes before its provider; a handle is still null if the constructor failed
        // early.
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithmus)
            BCryptCloseAlgorithmProvider(algorithmus, 0);
    }
};

Sha256::Sha256() : z_(std::make_unique<Zustand>())
{
    // On a throw ~Sha256 does not run, but z_ is already built and its destructor releases what
    // was opened.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&z_->algorithmus, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(z_->algorithmus, &z_->hash, nullptr, 0, nullptr, 0, 0)))
        throw std::runtime_error("SHA-256 ist nicht verfügbar.");
}

Sha256::~Sha256() = default;

void Sha256::dazu(const void* daten, std::size_t laenge)
{
    // BCryptHashData takes at most 4 GiB at once.
    auto* zeiger = static_cast<UCHAR*>(const_cast<void*>(daten));
    // Pieces of at most 1 GiB fit ULONG: 2.5 GiB goes as 1, 1 and 0.5.
    while (laenge > 0) {
        const ULONG stueck = laenge > 0x40000000 ? 0x40000000 : static_cast<ULONG>(laenge);
        BCryptHashData(z_->hash, zeiger, stueck, 0);
        zeiger += stueck;
        laenge -= stueck;
    }
}

Sha256::Pruefsumme Sha256::ende()
{
    Pruefsumme summe{};
    BCryptFinishHash(z_->hash, summe.data(), static_cast<ULONG>(summe.size()), 0);
    return summe;
}

} // namespace vardelo::plattform

#endif
