// The shop's own data in the settings: read (also from the one-text address of older settings),
// written only where it changed, and handed to the statement and the Gutschrift.

#include <gtest/gtest.h>

#include "vardelo/config.hpp"
#include "vardelo/export/versand.hpp"

using namespace vardelo;

TEST(Firmendaten, AlteAnschriftInEinemTextWirdInTeileGelesen)
{
    const struct {
        const char* anschrift;
        const char* strasse;
        const char* plz;
        const char* ort;
    } faelle[] = {
        {"Markt 1\n12345 Musterstadt", "Markt 1", "12345", "Musterstadt"},
        {"  Markt 1 \n\n 12345  Musterstadt \n", "Markt 1", "12345", "Musterstadt"},
        {"c/o Handy-Eck\nMarkt 1\n12345 Musterstadt\nDeutschland", "c/o Handy-Eck, Markt 1", "12345", "Musterstadt"},
        {"Hauptplatz 2\n1010 Wien", "Hauptplatz 2", "1010", "Wien"},
        {"Markt 1, Musterstadt", "Markt 1, Musterstadt", "", ""},
        {"", "", "", ""},
    };
    for (const auto& f : faelle) {
        Einstellungen e = DEFAULTS();
        e[ABSENDER_ANSCHRIFT] = f.anschrift;
        const Firmendaten d = firmendaten_aus(e);
        EXPECT_EQ(d.strasse, f.strasse) << f.anschrift;
        EXPECT_EQ(d.plz, f.plz) << f.anschrift;
        EXPECT_EQ(d.ort, f.ort) << f.anschrift;
        EXPECT_EQ(d.land, "DE");
        // The statement keeps the text as it was typed until the parts are stored.
        EXPECT_EQ(absender_aus(e).anschrift, f.anschrift);
    }
    // Once a part is stored, the parts count and the old text is not read.
    Einstellungen e = DEFAULTS();
    e[ABSENDER_ANSCHRIFT] = "Alte Straße 9\n11111 Altstadt";
    e[ABSENDER_ORT] = "Neustadt";
    EXPECT_EQ(firmendaten_aus(e).strasse, "");
    EXPECT_EQ(firmendaten_aus(e).ort, "Neustadt");
    EXPECT_EQ(absender_aus(e).anschrift, "Neustadt");
}

TEST(Firmendaten, GeschriebenWirdNurWasSichAendert)
{
    Einstellungen e = DEFAULTS();
    // Nothing typed: nothing written, not even the country.
    EXPECT_FALSE(firmendaten_setzen(e, Firmendaten{}));
    EXPECT_EQ(e, DEFAULTS());

    Firmendaten f;
    f.firma = "Handy-Eck";
    f.strasse = "Marktplatz 3";
    f.plz = "99084";
    f.ort = "Erfurt";
    f.steuernummer = "151/815/08156";
    EXPECT_TRUE(firmendaten_setzen(e, f));
    EXPECT_EQ(e.at(ABSENDER_STRASSE), "Marktplatz 3");
    EXPECT_EQ(e.at(ABSENDER_ANSCHRIFT), "Marktplatz 3\n99084 Erfurt");
    EXPECT_FALSE(e.contains(ABSENDER_LAND));
    EXPECT_FALSE(e.contains(ABSENDER_TELEFON));
    EXPECT_EQ(firmendaten_aus(e), f);
    EXPECT_FALSE(firmendaten_setzen(e, f));

    // Abroad, the country is stored and printed on a line of its own.
    f.land = "AT";
    f.plz = "1010";
    f.ort = "Wien";
    EXPECT_TRUE(firmendaten_setzen(e, f));
    EXPECT_EQ(e.at(ABSENDER_LAND), "AT");
    EXPECT_EQ(e.at(ABSENDER_ANSCHRIFT), "Marktplatz 3\n1010 Wien\nAT");
    // Emptied fields are written empty, so they do not fall back to the old text.
    f.strasse.clear();
    f.plz.clear();
    f.ort.clear();
    EXPECT_TRUE(firmendaten_setzen(e, f));
    EXPECT_EQ(firmendaten_aus(e).ort, "");
    EXPECT_EQ(e.at(ABSENDER_ANSCHRIFT), "AT");
}

TEST(Firmendaten, AusstellerDerGutschriftUndSteuersatz)
{
    Einstellungen e = DEFAULTS();
    EXPECT_EQ(ust_satz_aus(e), 19.0);
    e[UST_SATZ] = 7;
    EXPECT_EQ(ust_satz_aus(e), 7.0);
    e[UST_SATZ] = "sieben";
    EXPECT_EQ(ust_satz_aus(e), 19.0);

    e[ABSENDER_FIRMA] = "Handy-Eck";
    e[ABSENDER_ANSCHRIFT] = "Marktplatz 3\n99084 Erfurt";
    e[ABSENDER_UST_IDNR] = "DE136695976";
    e[ABSENDER_EMAIL] = "info@handy-eck.de";
    const Partei p = aussteller_aus(e);
    EXPECT_EQ(p.name, "Handy-Eck");
    EXPECT_TRUE(p.hat_anschrift());
    EXPECT_EQ(p.anschrift_zeilen(), (std::vector<std::string>{"Marktplatz 3", "99084 Erfurt"}));
    EXPECT_EQ(p.ust_idnr, "DE136695976");
    EXPECT_EQ(p.email, "info@handy-eck.de");
    EXPECT_FALSE(p.kleinunternehmer);
}
