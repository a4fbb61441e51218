#pragma once
// Writes the machine refused, and writes that came too late.
//
// A full disk, a write-protected medium, an I/O error or a lock another PC keeps reach the store
// as SQLite's error codes with English texts.  They are faults of the machine, not of the data:
// the operation's transaction was rolled back, so the file holds what it held before.  These
// helpers tell them apart and name them in German for the message the user sees.

#include <exception>
#include <optional>
#include <string>

#include "vardelo/db/datenbank.hpp"

namespace vardelo {

// What kind of fault of the machine refused a write, and its cause in German.
struct Maschinenfehler {
    enum class Art { Voll, Schreibgeschuetzt, Sonst };
    Art art = Art::Sonst;
    std::string grund;  // "Das Laufwerk der Datenbank ist voll."
};

// A write the machine refused.  what() is the whole German message: what was not stored and
// that the database holds what it held before; fehler() the kind and the cause alone.
class SpeicherFehler : public DatenbankFehler {
public:
    SpeicherFehler(const std::string& meldung, Maschinenfehler fehler)
        : DatenbankFehler(meldung), fehler_(std::move(fehler))
    {
    }
    const Maschinenfehler& fehler() const { return fehler_; }

private:
    Maschinenfehler fehler_;
};

// Another connection (another PC, another program) has committed since the stand the caller
// read (Datenbank::ansicht_gelesen).  Thrown before anything was written.
class FremdGeaendert : public DatenbankFehler {
public:
    FremdGeaendert()
        : DatenbankFehler("Die Datenbank wurde inzwischen an einem anderen PC oder von einem anderen "
                          "Programm geändert; die Änderung wurde nicht gespeichert.")
    {
    }
};

// The kind and German cause when the error is a fault of the machine while the store worked:
// SQLite's FULL, READONLY, IOERR, BUSY/LOCKED, CANTOPEN, PERM or CORRUPT, or a SpeicherFehler.
// None for every other error (a violated constraint, an invalid value, a programming error).
std::optional<Maschinenfehler> maschinenfehler(const std::exception& fehler);

} // namespace vardelo
