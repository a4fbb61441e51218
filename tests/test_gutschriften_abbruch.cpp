// The numbering of Gutschriften under SIGKILL: a program issues and cancels in a loop on a real
// database file and is killed at random moments, again and again, then restarted.  Afterwards
// every number from the first on is given exactly once, each document has its file, and every
// settled position belongs to a valid document that lists it with its payout.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

extern char** environ;

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

Haendler haendler(const std::string& name, double prozent, bool gutschriftverfahren)
{
    Haendler h{0, name, "", "", "", prozent, true};
    h.strasse = "Bahnhofstraße 7";
    h.plz = "12345";
    h.ort = "Musterstadt";
    h.steuernummer = "21/815/08150";
    h.telefon = "0361 654321";
    h.email = "info@haendler.de";
    h.gutschriftverfahren = gutschriftverfahren;
    return h;
}

// Four dealers (one without self-billing) with 50 positions each, and 20 of nobody.
void anlegen(const fs::path& pfad)
{
    Datenbank db(pfad);
    ImportErgebnis e;
    e.datei = "a.csv";
    e.sha256 = std::string(64, 'a');
    e.format = "freenet";
    // A position holds views of its texts: they live here until the import.
    std::deque<std::string> texte;
    std::vector<Position> quelle;
    for (int h = 0; h < 5; ++h) {
        if (h < 4)
            db.haendler_speichern(haendler("Händler " + std::to_string(h), 70 + h, h != 3),
                                  {{"freenet", "K" + std::to_string(h)}});
        for (int i = 0; i < (h < 4 ? 50 : 20); ++i) {
            Position p;
            p.anbieter = "freenet";
            p.kennung = texte.emplace_back("K" + std::to_string(h));
            p.provisionsart = "Aktivierung";
            p.name = texte.emplace_back("Kunde " + std::to_string(i));
            p.betrag_cent = 1000 + 37 * i - (i % 7 == 0 ? 3000 : 0);
            quelle.push_back(p);
        }
    }
    for (const Position& p : quelle)
        e.positionen.push_back(p);
    const std::int64_t aid = db.abrechnung_neu("Oktober 2026");
    db.leistungszeitraum_setzen(aid, "2026-10-01", "2026-10-31");
    db.importieren(aid, e);
}

std::int64_t wert(SQLite::Database& db, const std::string& sql)
{
    return db.execAndGet(sql).getInt64();
}

} // namespace

TEST(GutschriftenAbbruch, NummernLueckenlosNachSigkill)
{
    const testhilfe::TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    anlegen(pfad);
    const fs::path journal = fs::path(pfad).concat("-journal");

    std::mt19937 zufall(20270103);
    int mitten_drin = 0;  // kills that left a transaction to roll back
    constexpr int KILLS = 15;
    for (int i = 0; i < KILLS; ++i) {
        const std::string datei = pfad.string();
        const std::string startwert = std::to_string(i);
        char* const argumente[] = {const_cast<char*>(DAUERLAUF), const_cast<char*>(datei.c_str()),
                                   const_cast<char*>(startwert.c_str()), nullptr};
        // Its count of rounds is not wanted here.
        posix_spawn_file_actions_t still;
        posix_spawn_file_actions_init(&still);
        posix_spawn_file_actions_addopen(&still, 1, "/dev/null", O_WRONLY, 0);
        pid_t kind = 0;
        const int gestartet = posix_spawn(&kind, DAUERLAUF, &still, nullptr, argumente, environ);
        posix_spawn_file_actions_destroy(&still);
        ASSERT_EQ(gestartet, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(150, 900)(zufall)));
        ASSERT_EQ(kill(kind, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(kind, &status, 0), kind);
        // Killed, not ended by itself (a failure of the program would end it early).
        ASSERT_TRUE(WIFSIGNALED(status)) << "Lauf " << i << " endete mit " << WEXITSTATUS(status);
        std::error_code ec;
        if (fs::exists(journal, ec) && fs::file_size(journal, ec) > 0)
            ++mitten_drin;
    }
    // Most of the program's time is spent inside the transaction; a run of kills that never hit
    // it would not test anything.
    EXPECT_GE(mitten_drin, 3);

    // Opening rolls back what a kill left half-done.
    { Datenbank db(pfad); }
    SQLite::Database db(pfad, SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    EXPECT_EQ(wert(db, "SELECT count(*) FROM pragma_foreign_key_check"), 0);

    // Numbers: 1 … n, each once, and the series goes on with n + 1.
    std::vector<std::int64_t> laufend;
    SQLite::Statement nummern(db, "SELECT nummer FROM gutschrift WHERE nummer IS NOT NULL");
    while (nummern.executeStep()) {
        const auto n = laufende_nummer(NUMMERNFORMAT_STANDARD, 2027, nummern.getColumn(0).getString());
        ASSERT_TRUE(n) << nummern.getColumn(0).getString();
        laufend.push_back(*n);
    }
    std::sort(laufend.begin(), laufend.end());
    ASSERT_GE(laufend.size(), 10u) << "zu wenig ausgestellt, um etwas zu zeigen";
    for (std::size_t i = 0; i < laufend.size(); ++i)
        ASSERT_EQ(laufend[i], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(wert(db, "SELECT naechste FROM nummernkreis WHERE kreis = 'gutschrift'"),
              static_cast<std::int64_t>(laufend.size() + 1));

    // Every document of ours has its file; only a dealer's own invoice's cancellation has none.
    EXPECT_EQ(wert(db, "SELECT count(*) FROM gutschrift g WHERE NOT EXISTS (SELECT 1 FROM gutschrift_dokument d "
                       "WHERE d.gutschrift_id = g.id AND length(d.bytes) > 0) AND NOT (g.art = 'storno' AND g.nummer IS NULL)"),
              0);
    // A number is in its own file.
    EXPECT_EQ(wert(db, "SELECT count(*) FROM gutschrift g JOIN gutschrift_dokument d ON d.gutschrift_id = g.id "
                       "WHERE g.nummer IS NOT NULL AND instr(CAST(d.bytes AS TEXT), g.nummer) = 0"),
              0);
    // Cancellations point back and forth, once each.
    EXPECT_EQ(wert(db, "SELECT count(*) FROM gutschrift s JOIN gutschrift o ON o.id = s.storno_zu "
                       "WHERE s.art = 'storno' AND (o.storniert_durch IS NOT s.id OR s.netto <> -o.netto)"),
              0);
    EXPECT_EQ(wert(db, "SELECT count(*) FROM gutschrift WHERE art = 'storno'"),
              wert(db, "SELECT count(*) FROM gutschrift WHERE storniert_durch IS NOT NULL"));

    // Every settled position belongs to a valid document, for its dealer, which lists it with its
    // payout; every valid document lists exactly the positions it settles and sums their payouts.
    EXPECT_EQ(wert(db, "SELECT count(*) FROM position p LEFT JOIN gutschrift g ON g.id = p.gutschrift_id "
                       "LEFT JOIN gutschrift_position gp ON gp.gutschrift_id = g.id AND gp.position_id = p.id "
                       "WHERE p.gutschrift_id IS NOT NULL AND (g.id IS NULL OR g.art = 'storno' OR "
                       "g.storniert_durch IS NOT NULL OR g.haendler_id IS NOT p.haendler_abgerechnet OR "
                       "gp.betrag IS NOT p.betrag)"),
              0);
    EXPECT_EQ(wert(db, "SELECT count(*) FROM gutschrift g WHERE g.art <> 'storno' AND g.storniert_durch IS NULL AND "
                       "(SELECT count(*) FROM gutschrift_position gp WHERE gp.gutschrift_id = g.id) <> "
                       "(SELECT count(*) FROM position p WHERE p.gutschrift_id = g.id)"),
              0);
    EXPECT_EQ(wert(db, "SELECT count(*) FROM gutschrift g WHERE g.netto <> (SELECT coalesce(sum(betrag), 0) "
                       "FROM gutschrift_position gp WHERE gp.gutschrift_id = g.id) OR g.brutto <> g.netto + g.ust"),
              0);
    EXPECT_EQ(wert(db, "SELECT count(*) FROM position WHERE (gutschrift_id IS NULL) <> (haendler_abgerechnet IS NULL)"), 0);
    std::printf("%zu Nummern, %d von %d Abbrüchen mitten in einer Transaktion\n", laufend.size(), mitten_drin, KILLS);
}
