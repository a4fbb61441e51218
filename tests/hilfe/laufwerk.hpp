#pragma once
// Real faults of the machine for the tests: a small tmpfs that is filled to the brim, a folder made
// read-only by a read-only bind mount.  Mounting needs root with the right to mount
// (CAP_SYS_ADMIN), which CI has.  The first use moves the test's thread into a mount namespace of
// its own, so nothing stays mounted when the test program ends, even when it crashes; child
// processes started from that thread see the same mounts.
//
// Where the right is missing, einhaengen_verweigert() says why and the test skips itself with
// that reason (LAUFWERK_ODER_UEBERSPRINGEN) instead of passing.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testhilfe {

// Empty when mounting works here; otherwise the reason why not (for GTEST_SKIP).
inline std::string einhaengen_verweigert()
{
    static std::once_flag einmal;
    static std::string grund;
    std::call_once(einmal, [] {
        if (::geteuid() != 0) {
            grund = "Einhängen (tmpfs, schreibgeschützte Bindung) braucht root-Rechte; der Test läuft als "
                    "Benutzer " + std::to_string(::geteuid()) + ".";
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            grund = std::string("Kein eigener Mount-Namensraum (unshare: ") + std::strerror(errno)
                    + "); es fehlt das Recht CAP_SYS_ADMIN.";
            return;
        }
        // Nothing mounted here reaches the system's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            grund = std::string("Mounts lassen sich nicht privat machen: ") + std::strerror(errno);
            return;
        }
        char vorlage[] = "/tmp/vardelo-einhaengen-XXXXXX";
        if (!::mkdtemp(vorlage)) {
            grund = std::string("Kein Probeordner: ") + std::strerror(errno);
            return;
        }
        if (::mount("tmpfs", vorlage, "tmpfs", 0, "size=64k") != 0)
            grund = std::string("tmpfs lässt sich nicht einhängen: ") + std::strerror(errno);
        else
            ::umount2(vorlage, MNT_DETACH);
        ::rmdir(vorlage);
    });
    return grund;
}

#define LAUFWERK_ODER_UEBERSPRINGEN()                                                            \
    do {                                                                                         \
        if (const std::string verweigert = ::testhilfe::einhaengen_verweigert(); !verweigert.empty()) \
            GTEST_SKIP() << verweigert;                                                          \
    } while (0)

// A tmpfs of the given size at a fresh folder, unmounted and removed at the end.
class KleinesLaufwerk {
public:
    explicit KleinesLaufwerk(std::size_t bytes)
    {
        char vorlage[] = "/tmp/vardelo-laufwerk-XXXXXX";
        if (!::mkdtemp(vorlage))
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        pfad_ = vorlage;
        const std::string optionen = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", vorlage, "tmpfs", 0, optionen.c_str()) != 0) {
            const int fehler = errno;
            ::rmdir(vorlage);
            throw std::runtime_error(std::string("mount tmpfs: ") + std::strerror(fehler));
        }
    }
    ~KleinesLaufwerk()
    {
        ::umount2(pfad_.c_str(), MNT_DETACH);
        std::error_code egal;
        std::filesystem::remove(pfad_, egal);
    }
    KleinesLaufwerk(const KleinesLaufwerk&) = delete;
    KleinesLaufwerk& operator=(const KleinesLaufwerk&) = delete;

    const std::filesystem::path& pfad() const { return pfad_; }
    std::filesystem::path operator/(const std::string& name) const { return pfad_ / name; }

    // Fills the disk with the file "fueller" until no byte more fits, then gives back `frei`
    // bytes (rounded to the file system's blocks), so that a write of more than that fails.
    void fuellen(std::size_t frei = 0)
    {
        const std::filesystem::path fueller = pfad_ / "fueller";
        {
            std::FILE* f = std::fopen(fueller.c_str(), "ab");
            if (!f)
                throw std::runtime_error("fueller");
            std::vector<char> block(4096, 'x');
            while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
            }
            // The last partial block as well: byte by byte up to the brim.
            std::clearerr(f);
            while (std::fputc('x', f) != EOF && std::fflush(f) == 0) {
            }
            std::fclose(f);
        }
        if (frei > 0) {
            const auto groesse = std::filesystem::file_size(fueller);
            std::filesystem::resize_file(fueller, groesse > frei ? groesse - frei : 0);
        }
    }
    // Space again: the filler goes.
    void leeren()
    {
        std::error_code egal;
        std::filesystem::remove(pfad_ / "fueller", egal);
    }
    // Free bytes as the file system tells them.
    std::uintmax_t frei() const { return std::filesystem::space(pfad_).available; }

private:
    std::filesystem::path pfad_;
};

// The folder read-only for as long as the object lives: a bind mount of it onto itself, made
// read-only.  Writing then fails with EROFS, for root too.
class Schreibschutz {
public:
    explicit Schreibschutz(const std::filesystem::path& ordner) : ordner_(ordner)
    {
        if (::mount(ordner_.c_str(), ordner_.c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error(std::string("mount --bind: ") + std::strerror(errno));
        if (::mount(nullptr, ordner_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            const int fehler = errno;
            ::umount2(ordner_.c_str(), MNT_DETACH);
            throw std::runtime_error(std::string("mount -o remount,ro,bind: ") + std::strerror(fehler));
        }
    }
    ~Schreibschutz() { aufheben(); }
    Schreibschutz(const Schreibschutz&) = delete;
    Schreibschutz& operator=(const Schreibschutz&) = delete;

    void aufheben()
    {
        if (aktiv_)
            ::umount2(ordner_.c_str(), MNT_DETACH);
        aktiv_ = false;
    }

private:
    std::filesystem::path ordner_;
    bool aktiv_ = true;
};

} // namespace testhilfe
