/*
 * Pins down how settings are read, completed with defaults and written, and which database path
 * follows from them. The fixture points VARDELO_HOME into a temporary folder before each test, so
 * the functions under test work on a real einstellungen.json, which the tests also write and read
 * directly as bytes. Tests that place this file by hand call app_dir() first, because that call
 * creates its folder.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/config.hpp"

using namespace vardelo;

namespace {

// Each test gets its own application folder through VARDELO_HOME.
class Einstellungsdatei : public ::testing::Test {
protected:
    testhilfe::TempOrdner ordner;
    // Only the outer folder exists at this point; "app" is left out so that a test can see it
    // being created.
    void SetUp() override { setenv("VARDELO_HOME", (ordner / "app").c_str(), 1); }
    void TearDown() override { unsetenv("VARDELO_HOME"); }
    std::filesystem::path datei() const { return ordner / "app" / "einstellungen.json"; }
};

} // namespace

TEST_F(Einstellungsdatei, AnwendungsordnerWirdAngelegt)
{
    EXPECT_EQ(app_dir(), ordner / "app");
    EXPECT_TRUE(std::filesystem::is_directory(ordner / "app"));
    // created again on the next call when it went missing
    std::filesystem::remove_all(ordner / "app");
    EXPECT_TRUE(std::filesystem::is_directory(app_dir()));
}

TEST_F(Einstellungsdatei, LeeresVardeloHomeGiltAlsNichtGesetzt)
{
    setenv("VARDELO_HOME", "", 1);
    // HOME is redirected too, so that the fallback folder lands inside the temporary one.
    setenv("HOME", ordner.pfad().c_str(), 1);
    EXPECT_EQ(app_dir(), ordner / ".config" / "Vardelo");
}

TEST_F(Einstellungsdatei, OhneDateiDieVorgaben)
{
    const Einstellungen e = load();
    EXPECT_EQ(e, DEFAULTS());
    // Comparing the dumped text fixes the key order and spells out the values independently of
    // DEFAULTS().
    EXPECT_EQ(e.dump(), R"({"db_pfad":null,"export_ordner":null,"import_ordner":null,)"
                        R"("export_kopfzeile":false,"export_summe":true,"export_pro_anbieter":true})");
}

TEST_F(Einstellungsdatei, KaputteDateienGebenGenauDieVorgaben)
{
    // Broken syntax, valid JSON that is not an object (array, string, null), an empty file, and
    // bytes that are not valid UTF-8.
    for (const char* inhalt : {"{kein json", "[1, 2, 3]", "\"text\"", "", "\xFF\xFE{}", "null"}) {
        app_dir();
        testhilfe::schreibe_datei(datei(), inhalt);
        const Einstellungen e = load();
        EXPECT_EQ(e, DEFAULTS()) << inhalt;
        // absent keys are read with their own defaults
        EXPECT_EQ(e.value("klassischer_rahmen", true), true);
        EXPECT_EQ(e.value("tipps_beim_start", true), true);
    }
}

TEST_F(Einstellungsdatei, SpeichernOrdnetUndBehaeltUnbekannteSchluessel)
{
    app_dir();
    // The default keys stand here out of order and incomplete, between unknown ones. Saving must
    // move them to the front, add the missing ones such as export_kopfzeile, and keep zukunft,
    // fenster and name in file order; tipp_nr, added last, ends up last.
    testhilfe::schreibe_datei(datei(), R"({"zukunft": {"a": 1}, "export_summe": false,
        "db_pfad": "/daten/provisionen.db", "fenster": "800x600+10+20", "name": "Müller €"})");
    Einstellungen e = load();
    EXPECT_EQ(e["export_summe"], false);
    e["tipp_nr"] = 3;
    save(e);
    const std::string erwartet = "{\n"
                                 "  \"db_pfad\": \"/daten/provisionen.db\",\n"
                                 "  \"export_ordner\": null,\n"
                                 "  \"import_ordner\": null,\n"
                                 "  \"export_kopfzeile\": false,\n"
                                 "  \"export_summe\": false,\n"
                                 "  \"export_pro_anbieter\": true,\n"
                                 "  \"zukunft\": {\n"
                                 "    \"a\": 1\n"
                                 "  },\n"
                                 "  \"fenster\": \"800x600+10+20\",\n"
                                 "  \"name\": \"Müller €\",\n"
                                 "  \"tipp_nr\": 3\n"
                                 "}";
    // The byte comparison also covers the two-space indent, the unescaped umlaut and euro sign,
    // and the absence of a final newline.
    EXPECT_EQ(testhilfe::lies_datei(datei()), erwartet);
    EXPECT_FALSE(std::filesystem::exists(datei().string() + ".tmp"));
    EXPECT_EQ(load(), e);
}

TEST_F(Einstellungsdatei, SpeichernSchreibtVorgabeschluesselZuerst)
{
    // Starting from an empty object instead of load() means that save() itself has to supply the
    // missing defaults.
    Einstellungen e = Einstellungen::object();
    e["maximiert"] = true;
    e["export_pro_anbieter"] = false;
    save(e);
    const std::string text = testhilfe::lies_datei(datei());
    // rfind with position 0 can match only at the very start, so 0 means that the text begins with
    // this prefix.
    EXPECT_EQ(text.rfind("{\n  \"db_pfad\": null,\n  \"export_ordner\"", 0), 0u) << text;
    EXPECT_LT(text.find("export_pro_anbieter\": false"), text.find("maximiert"));
}

TEST_F(Einstellungsdatei, FehlgeschlagenesSpeichernLaesstDieAlteDateiStehen)
{
    Einstellungen e = load();
    e["tipp_nr"] = 1;
    save(e);
    const std::string vorher = testhilfe::lies_datei(datei());
    // a folder where the temporary file should go makes the write fail
    std::filesystem::create_directory(datei().string() + ".tmp");
    // The value differs from the 1 already on disk, so a write that got through would show up
    // against vorher.
    e["tipp_nr"] = 2;
    EXPECT_THROW(save(e), std::exception);
    EXPECT_EQ(testhilfe::lies_datei(datei()), vorher);
}

TEST_F(Einstellungsdatei, DatenbankPfad)
{
    Einstellungen e = DEFAULTS();
    EXPECT_EQ(db_path(&e), ordner / "app" / "provisionen.db");
    // An empty path counts like null: both lead to provisionen.db in the application folder.
    e["db_pfad"] = "";
    EXPECT_EQ(db_path(&e), ordner / "app" / "provisionen.db");
    e["db_pfad"] = "/netz/laufwerk/provisionen.db";
    EXPECT_EQ(db_path(&e), "/netz/laufwerk/provisionen.db");
    // without a map the file's settings count
    app_dir();
    testhilfe::schreibe_datei(datei(), R"({"db_pfad": "/anderswo/p.db"})");
    EXPECT_EQ(db_path(), "/anderswo/p.db");
    // An object without keys is treated like no map at all, so the path from the file written
    // above comes back.
    Einstellungen leer = Einstellungen::object();
    EXPECT_EQ(db_path(&leer), "/anderswo/p.db");
}

TEST_F(Einstellungsdatei, DateiBeginntOhneBom)
{
    save(DEFAULTS());
    // A UTF-8 byte order mark would put the byte EF ahead of the brace.
    EXPECT_EQ(testhilfe::lies_datei(datei()).substr(0, 1), "{");
}
