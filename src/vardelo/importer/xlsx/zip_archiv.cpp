/*
 * Opens a ZIP container through libzip, finds parts by name and streams their inflated bytes to a
 * callback in blocks. A read resolves the stored name, checks the declared sizes, opens the part
 * and wraps the inflating in a fill function that returns 0 at the end. That function is then
 * driven either by a plain loop or by a second thread that works ahead through a small ring of
 * blocks. Both ways hand over the same blocks in the same order on the caller's thread. Failures
 * leave as LeseFehler with a German message that names the file.
 */
#include "vardelo/importer/xlsx/zip_archiv.hpp"

#include <array>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <zip.h>

#include "vardelo/importer/lesen.hpp"
#include "vardelo/pfad.hpp"

namespace vardelo {

namespace {

// The first bytes of a file, to tell what it is when it is no ZIP container.
std::string anfang(const std::filesystem::path& pfad)
{
    std::ifstream ein(pfad, std::ios::binary);
    char puffer[8] = {};
    ein.read(puffer, sizeof puffer);
    // gcount() cuts the text to what was really read: a short file gives fewer than eight bytes,
    // one that can't be opened an empty string.
    return std::string(puffer, static_cast<std::size_t>(ein.gcount()));
}

using Stueck = std::function<bool(const char*, std::size_t)>;
// Fills a block of BLOCK bytes; the number filled, 0 at the part's end.  Throws on damage.
using Fuellen = std::function<std::size_t(char*)>;

constexpr std::size_t BLOCK = std::size_t{1} << 16;

void nacheinander(const Fuellen& fuellen, const Stueck& stueck)
{
    std::vector<char> puffer(BLOCK);
    while (const std::size_t n = fuellen(puffer.data()))
        if (!stueck(puffer.data(), n))
            return;
}

// The blocks of a part inflated by a second thread while the caller works on the ones before:
// a ring of a few blocks, filled in order and handed over in order.  A failure of the inflating
// thread reaches the caller after the blocks before it, as it would without the thread.
class Voraus {
public:
    // Keeps references only, so both functions must outlive the object.
    Voraus(const Fuellen& fuellen, const Stueck& stueck) : fuellen_(fuellen), stueck_(stueck) {}

    // False when no thread could be started; then nothing was read.
    bool lesen()
    {
        // Only the start of the thread is guarded here. On failure the fill function has not been
        // called yet, so the caller can still read the part from its beginning.
        try {
            entpacker_ = std::thread([this] { entpacken(); });
        } catch (const std::system_error&) {
            return false;
        }
        // The thread ends and is waited for however this is left (stop, failure of `stueck`).
        const struct Warten {
            Voraus& v;
            ~Warten()
            {
                {
                    // The flag is set under the mutex so that the inflating thread can't miss it
                    // between testing its condition and going to sleep. The join must follow,
                    // because that thread uses the ring and the caller's fill function, and
                    // destroying a joinable std::thread would end the program.
                    const std::lock_guard sperre(v.m_);
                    v.abbrechen_ = true;
                }
                v.cv_.notify_all();
                v.entpacker_.join();
            }
        } warten{*this};
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock sperre(m_);
                cv_.wait(sperre, [this] { return verbraucht_ < gefuellt_ || ende_; });
                // Equal counters after the wait mean that the end is set and each filled block was
                // handed over. Only then is a stored failure thrown.
                if (verbraucht_ == gefuellt_) {
                    if (fehler_)
                        std::rethrow_exception(fehler_);
                    return true;
                }
                block = &ring_[verbraucht_ % ring_.size()];
            }
            // Runs without the lock, so inflating goes on meanwhile. The slot can't be
            // overwritten, as verbraucht_ is raised only afterwards.
            const bool weiter = stueck_(block->daten.data(), block->laenge);
            {
                const std::lock_guard sperre(m_);
                ++verbraucht_;
            }
            cv_.notify_all();
            if (!weiter)
                return true;
        }
    }

private:
    struct Block {
        std::vector<char> daten = std::vector<char>(BLOCK);
        std::size_t laenge = 0;
    };

    void entpacken()
    {
        try {
            for (;;) {
                Block* block = nullptr;
                {
                    std::unique_lock sperre(m_);
                    // Waits for a free slot. With 5 blocks filled and 2 consumed, 3 are in use and
                    // slot 5 % 4 = 1 is filled next; at 6 filled and 2 consumed the ring is full
                    // and the thread sleeps.
                    cv_.wait(sperre, [this] { return abbrechen_ || gefuellt_ - verbraucht_ < ring_.size(); });
                    if (abbrechen_)
                        return;
                    block = &ring_[gefuellt_ % ring_.size()];
                }
                // Inflates without the lock: the slot belongs to this thread until gefuellt_ is
                // raised.
                block->laenge = fuellen_(block->daten.data());
                {
                    const std::lock_guard sperre(m_);
                    // The empty block only marks the end and is not counted, so the callback never
                    // sees a length of 0.
                    if (block->laenge == 0)
                        ende_ = true;
                    else
                        ++gefuellt_;
                }
                cv_.notify_all();
                if (block->laenge == 0)
                    return;
            }
        } catch (...) {
            {
                // An exception that left the thread function would end the program, so it is
                // stored and ende_ wakes the caller to collect it.
                const std::lock_guard sperre(m_);
                fehler_ = std::current_exception();
                ende_ = true;
            }
            cv_.notify_all();
        }
    }

    const Fuellen& fuellen_;
    const Stueck& stueck_;
    std::array<Block, 4> ring_;
    std::mutex m_;
    std::condition_variable cv_;
    // Both counters only grow; the slot is the counter modulo the ring size, and their difference,
    // 0 to 4, is the number of blocks in use. Guarded by m_, like the two flags and the failure.
    std::size_t gefuellt_ = 0;    // blocks filled so far
    std::size_t verbraucht_ = 0;  // blocks handed over and done with
    bool ende_ = false;
    bool abbrechen_ = false;
    std::exception_ptr fehler_;
    std::thread entpacker_;
};

} // namespace

ZipArchiv::ZipArchiv(const std::filesystem::path& pfad) : name_(utf8_aus_pfad(pfad.filename()))
{
    // With an error code the file system calls don't throw; a path that can't be examined is
    // reported as not found.
    std::error_code ec;
    if (!std::filesystem::exists(pfad, ec))
        throw LeseFehler("Die Datei „" + name_ + "“ wurde nicht gefunden.");
    if (std::filesystem::is_directory(pfad, ec))
        throw LeseFehler("„" + name_ + "“ ist ein Ordner, keine Datei.");
    int fehler = 0;
    // libzip takes UTF-8 file names on Windows as well.
    archiv_ = zip_open(utf8_aus_pfad(pfad).c_str(), ZIP_RDONLY, &fehler);
    if (archiv_)
        return;
    switch (fehler) {
    case ZIP_ER_NOENT:
        throw LeseFehler("Die Datei „" + name_ + "“ wurde nicht gefunden.");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        throw LeseFehler("Die Datei „" + name_ +
                         "“ kann nicht geöffnet werden. Ist sie in einem anderen Programm geöffnet?");
    case ZIP_ER_NOZIP:
        // rfind limited to position 0 tests only the beginning of the file.
        if (anfang(pfad).rfind("\xD0\xCF\x11\xE0", 0) == 0)
            throw LeseFehler("„" + name_ +
                             "“ ist keine xlsx-Arbeitsmappe, sondern eine kennwortgeschützte oder "
                             "im alten Excel-Format (.xls) gespeicherte Datei.");
        throw LeseFehler("„" + name_ +
                         "“ ist keine gültige Excel-Arbeitsmappe: Die Datei ist kein "
                         "ZIP-Archiv oder unvollständig.");
    default:
        throw LeseFehler("„" + name_ +
                         "“ ist beschädigt und kann nicht als Excel-Arbeitsmappe gelesen werden.");
    }
}

ZipArchiv::~ZipArchiv()
{
    if (archiv_)
        zip_discard(archiv_);
}

std::optional<std::string> ZipArchiv::finde(const std::string& teil) const
{
    std::string backslash = teil;
    for (char& c : backslash)
        if (c == '/')
            c = '\\';
    for (const auto& [name, flags] : {std::pair{teil, zip_flags_t{0}},
                                      std::pair{teil, zip_flags_t{ZIP_FL_NOCASE}},
                                      std::pair{backslash, zip_flags_t{ZIP_FL_NOCASE}}}) {
        const zip_int64_t index = zip_name_locate(archiv_, name.c_str(), flags);
        if (index >= 0) {
            // Returns the spelling in the archive, not the one asked for, so later lookups can be
            // exact.
            const char* gespeichert = zip_get_name(archiv_, static_cast<zip_uint64_t>(index), 0);
            return gespeichert ? std::string(gespeichert) : name;
        }
    }
    return std::nullopt;
}

std::uint64_t ZipArchiv::groesse(const std::string& teil) const
{
    const auto gespeichert = finde(teil);
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is used only if libzip marks it as valid.
    if (!gespeichert || zip_stat(archiv_, gespeichert->c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size;
}

// The callback must not use this archive itself, since another thread may be inflating from it
// during the call.
void ZipArchiv::lesen(const std::string& teil,
                      const std::function<bool(const char*, std::size_t)>& stueck,
                      std::uint64_t voraus_ab) const
{
    const auto gespeichert = finde(teil);
    if (!gespeichert)
        throw LeseFehler("„" + name_ + "“ ist beschädigt: Der Teil „" + teil + "“ fehlt.");
    const zip_int64_t index = zip_name_locate(archiv_, gespeichert->c_str(), 0);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(archiv_, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        throw LeseFehler("„" + name_ + "“ ist beschädigt: Der Teil „" + teil +
                         "“ kann nicht gelesen werden.");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw LeseFehler("„" + name_ + "“ ist verschlüsselt und kann nicht gelesen werden.");
    const bool groesse_bekannt = (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE);
    // Refuses by the declared sizes before anything is inflated. 20 MiB packed into 80 KiB is 256
    // to one and refused; packed into 100 KiB it is 204 and passes. The max() avoids a division by
    // zero.
    if (groesse_bekannt &&
        (st.size > MAX_TEIL_GROESSE ||
         (st.size > VERHAELTNIS_AB && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > MAX_VERHAELTNIS)))
        throw LeseFehler("„" + name_ + "“ wird nicht gelesen: Der Teil „" + teil +
                         "“ wäre entpackt unzulässig groß (mögliche ZIP-Bombe).");

    // Closes the part on each way out, exceptions included; the inflating thread has been joined
    // by then.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> datei(
        zip_fopen_index(archiv_, static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!datei) {
        const int code = zip_error_code_zip(zip_get_error(archiv_));
        if (code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD)
            throw LeseFehler("„" + name_ + "“ verwendet ein nicht unterstütztes ZIP-Verfahren.");
        throw LeseFehler("„" + name_ + "“ ist beschädigt: Der Teil „" + teil +
                         "“ kann nicht gelesen werden.");
    }
    std::uint64_t gelesen = 0;
    const Fuellen fuellen = [&](char* puffer) {
        const zip_int64_t n = zip_fread(datei.get(), puffer, BLOCK);
        if (n < 0)
            throw LeseFehler("„" + name_ + "“ ist beschädigt: Der Teil „" + teil +
                             "“ kann nicht entpackt werden.");
        // Counts the bytes really inflated, because the declared size may be absent or wrong. The
        // block that crosses the limit is not handed over.
        gelesen += static_cast<std::uint64_t>(n);
        if (gelesen > MAX_TEIL_GROESSE)
            throw LeseFehler("„" + name_ + "“ wird nicht gelesen: Der Teil „" + teil +
                             "“ wäre entpackt unzulässig groß (mögliche ZIP-Bombe).");
        return static_cast<std::size_t>(n);
    };
    // Only the inflating thread touches the archive while it runs.
    const bool gross = (st.valid & ZIP_STAT_SIZE) && st.size >= voraus_ab;
    // A part of unknown size goes through the plain loop, as does a large one when no thread could
    // be started.
    if (!gross || !Voraus(fuellen, stueck).lesen())
        nacheinander(fuellen, stueck);
}

} // namespace vardelo
