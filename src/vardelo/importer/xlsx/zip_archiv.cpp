#include "vardelo/importer/xlsx/zip_archiv.hpp"

#include <fstream>
#include <memory>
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
    return std::string(puffer, static_cast<std::size_t>(ein.gcount()));
}

} // namespace

ZipArchiv::ZipArchiv(const std::filesystem::path& pfad) : name_(utf8_aus_pfad(pfad.filename()))
{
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
    if (!gespeichert || zip_stat(archiv_, gespeichert->c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size;
}

void ZipArchiv::lesen(const std::string& teil,
                      const std::function<bool(const char*, std::size_t)>& stueck) const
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
    if (groesse_bekannt &&
        (st.size > MAX_TEIL_GROESSE ||
         (st.size > VERHAELTNIS_AB && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > MAX_VERHAELTNIS)))
        throw LeseFehler("„" + name_ + "“ wird nicht gelesen: Der Teil „" + teil +
                         "“ wäre entpackt unzulässig groß (mögliche ZIP-Bombe).");

    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> datei(
        zip_fopen_index(archiv_, static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!datei) {
        const int code = zip_error_code_zip(zip_get_error(archiv_));
        if (code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD)
            throw LeseFehler("„" + name_ + "“ verwendet ein nicht unterstütztes ZIP-Verfahren.");
        throw LeseFehler("„" + name_ + "“ ist beschädigt: Der Teil „" + teil +
                         "“ kann nicht gelesen werden.");
    }
    std::vector<char> puffer(1 << 16);
    std::uint64_t gelesen = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(datei.get(), puffer.data(), puffer.size());
        if (n < 0)
            throw LeseFehler("„" + name_ + "“ ist beschädigt: Der Teil „" + teil +
                             "“ kann nicht entpackt werden.");
        if (n == 0)
            return;
        gelesen += static_cast<std::uint64_t>(n);
        if (gelesen > MAX_TEIL_GROESSE)
            throw LeseFehler("„" + name_ + "“ wird nicht gelesen: Der Teil „" + teil +
                             "“ wäre entpackt unzulässig groß (mögliche ZIP-Bombe).");
        if (!stueck(puffer.data(), static_cast<std::size_t>(n)))
            return;
    }
}

} // namespace vardelo
