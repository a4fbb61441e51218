// Payment runs under SIGKILL: a program issues, pays and cancels in a loop on a real database
// file and export folder and is killed at random moments, again and again, then restarted.
// Afterwards no run is recorded whose file is missing, every file in the folder is a recorded
// run's and says what the run recorded, every file passes the SEPA validator, and no document is
// in two runs unless the later inclusion was confirmed.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QXmlStreamReader>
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
#include "vardelo/pfad.hpp"

extern char** environ;

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

// Four dealers with IBAN and town and 30 positions each, some of them cancelled contracts.
void anlegen(const fs::path& pfad)
{
    Datenbank db(pfad);
    ImportErgebnis e;
    e.datei = "a.csv";
    e.sha256 = std::string(64, 'a');
    e.format = "freenet";
    std::deque<std::string> texte;
    const char* const IBAN[] = {"DE89370400440532013000", "DE12500105170648489890", "DE64120300000001234567",
                                "DE75512108001245126199"};
    for (int h = 0; h < 4; ++h) {
        Haendler d{0, "Händler " + std::to_string(h), "", "", "", 80.0 + h, true};
        d.strasse = "Bahnhofstraße 7";
        d.plz = "12345";
        d.ort = "Musterstadt";
        d.steuernummer = "21/815/08150";
        d.telefon = "0361 654321";
        d.email = "info@haendler.de";
        d.iban = IBAN[h];
        d.kleinunternehmer = h == 2;
        db.haendler_speichern(d, {{"freenet", "K" + std::to_string(h)}});
        for (int i = 0; i < 30; ++i) {
            Position p;
            p.anbieter = "freenet";
            p.kennung = texte.emplace_back("K" + std::to_string(h));
            p.provisionsart = "Aktivierung";
            p.name = texte.emplace_back("Kunde " + std::to_string(i));
            p.betrag_cent = 2000 + 41 * i - (i % 5 == 0 ? 9000 : 0);
            e.positionen.push_back(p);
        }
    }
    const std::int64_t aid = db.abrechnung_neu("Oktober 2026");
    db.leistungszeitraum_setzen(aid, "2026-10-01", "2026-10-31");
    db.importieren(aid, e);
}

struct Ueberweisung {
    std::string ende_zu_ende;
    std::string zweck;
    Cent betrag = 0;
    auto operator<=>(const Ueberweisung&) const = default;
};

// The message id and the transfers a file states.
std::pair<std::string, std::vector<Ueberweisung>> lies(const fs::path& datei)
{
    QFile f(QString::fromStdString(utf8_aus_pfad(datei)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << datei;
    QXmlStreamReader xml(&f);
    std::string msg_id;
    std::vector<Ueberweisung> liste;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"MsgId")
            msg_id = xml.readElementText().toStdString();
        else if (xml.name() == u"CdtTrfTxInf")
            liste.emplace_back();
        else if (!liste.empty() && xml.name() == u"EndToEndId")
            liste.back().ende_zu_ende = xml.readElementText().toStdString();
        else if (!liste.empty() && xml.name() == u"Ustrd")
            liste.back().zweck = xml.readElementText().toStdString();
        else if (!liste.empty() && xml.name() == u"InstdAmt")
            liste.back().betrag = parse_cent(xml.readElementText().replace(u'.', u',').toStdString());
    }
    EXPECT_FALSE(xml.hasError()) << datei;
    return {msg_id, liste};
}

std::int64_t wert(SQLite::Database& db, const std::string& sql)
{
    return db.execAndGet(sql).getInt64();
}

} // namespace

TEST(ZahlungenAbbruch, KeinLaufOhneDateiUndKeinBelegZweimalNachSigkill)
{
    const testhilfe::TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    const fs::path ordner = tmp / "export";
    anlegen(pfad);

    std::mt19937 zufall(20270104);
    // The first nine kills land on each moment of a run three times for certain (the program
    // waits there for them); the others at random moments.
    constexpr int KILLS = 15;
    int im_lauf = 0;  // kills that left a run between its file and its completion
    for (int i = 0; i < KILLS; ++i) {
        const int halt = i < 9 ? i % 3 : -1;
        const std::string datei = pfad.string();
        const std::string ziel = ordner.string();
        const std::string startwert = std::to_string(i);
        const std::string schritt = std::to_string(halt);
        const std::string anzahl = std::to_string(1 + i / 3);
        std::vector<char*> argumente = {const_cast<char*>(DAUERLAUF), const_cast<char*>(datei.c_str()),
                                        const_cast<char*>(ziel.c_str()), const_cast<char*>(startwert.c_str())};
        if (halt >= 0) {
            argumente.push_back(const_cast<char*>(schritt.c_str()));
            argumente.push_back(const_cast<char*>(anzahl.c_str()));
        }
        argumente.push_back(nullptr);
        int rohr[2];
        ASSERT_EQ(pipe(rohr), 0);
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
        posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
        pid_t kind = 0;
        const int gestartet = posix_spawn(&kind, DAUERLAUF, &aktionen, nullptr, argumente.data(), environ);
        posix_spawn_file_actions_destroy(&aktionen);
        close(rohr[1]);
        ASSERT_EQ(gestartet, 0);
        if (halt >= 0) {
            // Its output up to "HALT": then it waits at that moment.
            std::string gelesen;
            char puffer[256];
            ssize_t n = 0;
            while (gelesen.find("HALT\n") == std::string::npos && (n = read(rohr[0], puffer, sizeof puffer)) > 0)
                gelesen.append(puffer, static_cast<std::size_t>(n));
            ASSERT_NE(gelesen.find("HALT\n"), std::string::npos) << "Lauf " << i << " hielt nicht an";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(150, 900)(zufall)));
        }
        ASSERT_EQ(kill(kind, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(kind, &status, 0), kind);
        close(rohr[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "Lauf " << i << " endete mit " << WEXITSTATUS(status);
        // A temporary file left, or a run stored but not completed (read without the store,
        // which would reconcile it; the write connection rolls back a half transaction).
        bool temp = false;
        std::error_code ec;
        if (fs::exists(ordner, ec))
            for (const fs::directory_entry& d : fs::directory_iterator(ordner))
                temp = temp || d.path().extension() == ".tmp";
        SQLite::Database roh(pfad, SQLite::OPEN_READWRITE);
        const bool unfertig = wert(roh, "SELECT count(*) FROM zahlungslauf WHERE temp IS NOT NULL") > 0;
        // Each stop leaves what its moment must leave: the file written but no run, the run
        // stored beside its temporary file, the file renamed but the run not yet completed.
        if (halt == 0) {
            EXPECT_TRUE(temp && !unfertig) << i;
        } else if (halt == 1) {
            EXPECT_TRUE(temp && unfertig) << i;
        } else if (halt == 2) {
            EXPECT_TRUE(!temp && unfertig) << i;
        }
        im_lauf += temp || unfertig;
    }

    { Datenbank db(pfad); }
    SQLite::Database db(pfad, SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    EXPECT_EQ(wert(db, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
    EXPECT_EQ(wert(db, "SELECT count(*) FROM zahlungslauf WHERE temp IS NOT NULL"), 0);

    // Every run has its file, which states exactly the run's transfers, and its payment list;
    // every file and list is a run's.
    std::set<std::string> dateien;
    std::set<std::string> listen;
    for (const fs::directory_entry& d : fs::directory_iterator(ordner)) {
        if (d.path().extension() == ".xml")
            dateien.insert(utf8_aus_pfad(d.path().filename()));
        if (d.path().extension() == ".pdf")
            listen.insert(utf8_aus_pfad(fs::path(d.path()).replace_extension(".xml").filename()));
    }
    std::set<std::string> laeufe;
    std::vector<fs::path> zu_pruefen;
    SQLite::Statement q(db, "SELECT id, dateiname, pfad, nachricht_id FROM zahlungslauf");
    SQLite::Statement zq(db, "SELECT ende_zu_ende, verwendungszweck, betrag FROM zahlung WHERE lauf_id = ? ORDER BY id");
    while (q.executeStep()) {
        const std::string name = q.getColumn(1).getString();
        laeufe.insert(name);
        const fs::path datei = pfad_aus_utf8(q.getColumn(2).getString());
        ASSERT_TRUE(fs::exists(datei)) << name;
        zu_pruefen.push_back(datei);
        std::vector<Ueberweisung> erwartet;
        zq.reset();
        zq.bind(1, q.getColumn(0).getInt64());
        while (zq.executeStep())
            erwartet.push_back({zq.getColumn(0).getString(), zq.getColumn(1).getString(), zq.getColumn(2).getInt64()});
        const auto [msg_id, ueberweisungen] = lies(datei);
        EXPECT_EQ(msg_id, q.getColumn(3).getString()) << name;
        EXPECT_EQ(testhilfe::lies_datei(fs::path(datei).replace_extension(".pdf")), "%LISTE " + msg_id + "\n") << name;
        EXPECT_EQ(ueberweisungen, erwartet) << name;
    }
    EXPECT_EQ(dateien, laeufe);
    EXPECT_EQ(listen, laeufe);
    ASSERT_GE(laeufe.size(), 5u) << "zu wenig Läufe, um etwas zu zeigen";
    std::vector<fs::path> alle(zu_pruefen.begin(), zu_pruefen.end());
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("--sepa", alle, &ausgabe), 0) << ausgabe;

    // A document in two runs only when the later ones were confirmed; every transfer is its
    // documents' gross sum and pays a document of its own dealer.
    EXPECT_EQ(wert(db, "SELECT count(*) FROM (SELECT gutschrift_id FROM zahlung_beleg WHERE erneut = 0 "
                       "GROUP BY gutschrift_id HAVING count(*) > 1)"),
              0);
    EXPECT_EQ(wert(db, "SELECT count(*) FROM zahlung_beleg zb WHERE zb.erneut = 1 AND NOT EXISTS (SELECT 1 FROM "
                       "zahlung_beleg f JOIN zahlung fz ON fz.id = f.zahlung_id JOIN zahlung z ON z.id = zb.zahlung_id "
                       "WHERE f.gutschrift_id = zb.gutschrift_id AND fz.lauf_id < z.lauf_id)"),
              0);
    EXPECT_EQ(wert(db, "SELECT count(*) FROM zahlung z WHERE z.betrag <> (SELECT sum(g.brutto) FROM zahlung_beleg zb "
                       "JOIN gutschrift g ON g.id = zb.gutschrift_id WHERE zb.zahlung_id = z.id)"),
              0);
    EXPECT_EQ(wert(db, "SELECT count(*) FROM zahlung_beleg zb JOIN zahlung z ON z.id = zb.zahlung_id "
                       "JOIN gutschrift g ON g.id = zb.gutschrift_id WHERE g.haendler_id <> z.haendler_id"),
              0);
    std::printf("%zu Läufe, %lld erneut bestätigt, %d von %d Abbrüchen mitten in einem Lauf\n", laeufe.size(),
                static_cast<long long>(wert(db, "SELECT count(*) FROM zahlung_beleg WHERE erneut = 1")), im_lauf, KILLS);
}
