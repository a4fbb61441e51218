// Reading ahead in a thread of its own must look to the target exactly like reading in its own
// thread: the same sheets and rows in the same order, stops honoured, failures from either side
// delivered.

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vardelo/importer/vorlesen.hpp"

using namespace vardelo;

namespace {

// A reader of made-up sheets: sheet s has zeilen[s] rows, row r holds the texts "s:r" and r.
struct Leser {
    std::vector<std::size_t> zeilen;
    std::size_t fehler_nach = SIZE_MAX;  // throws after delivering this many rows in all
    std::atomic<std::size_t> geliefert{0};

    void operator()(ZeilenZiel& ziel)
    {
        for (std::size_t s = 0; s < zeilen.size(); ++s) {
            ziel.blatt_beginn("Blatt " + std::to_string(s + 1));
            for (std::size_t r = 0; r < zeilen[s]; ++r) {
                if (geliefert == fehler_nach)
                    throw std::runtime_error("Lesefehler nach " + std::to_string(fehler_nach));
                Zeile z{std::to_string(s) + ":" + std::to_string(r),
                        static_cast<std::int64_t>(r)};
                ++geliefert;
                if (!ziel.zeile(z))
                    break;
            }
            ziel.blatt_ende();
        }
    }
};

// Writes down what it sees; stops a sheet after stopp_nach rows, fails at row fehler_bei.
struct Protokoll : ZeilenZiel {
    std::vector<std::string> eintraege;
    std::size_t stopp_nach = SIZE_MAX;
    std::size_t fehler_bei = SIZE_MAX;
    std::size_t im_blatt = 0;
    std::size_t alle = 0;

    void blatt_beginn(const std::string& name) override
    {
        eintraege.push_back("beginn " + name);
        im_blatt = 0;
    }
    bool zeile(Zeile& z) override
    {
        if (alle++ == fehler_bei)
            throw std::logic_error("Zielfehler");
        eintraege.push_back(std::get<std::string>(z.at(0)) + "=" +
                            std::to_string(std::get<std::int64_t>(z.at(1))));
        return ++im_blatt < stopp_nach;
    }
    void blatt_ende() override { eintraege.push_back("ende"); }
};

} // namespace

TEST(Vorlesen, GleicherAblaufWieOhneFaden)
{
    struct Fall {
        std::vector<std::size_t> zeilen;
        std::size_t stopp_nach;
    };
    const std::vector<Fall> faelle = {
        {{}, SIZE_MAX},                     // no sheet at all
        {{0, 0}, SIZE_MAX},                 // empty sheets
        {{1}, SIZE_MAX},
        {{255, 256, 257, 1000}, SIZE_MAX},  // around the batch size
        {{5000, 3, 5000}, 40},              // every sheet stopped after 40 rows
        {{10, 5000}, 1},
    };
    for (const Fall& f : faelle) {
        Leser direkt_leser{f.zeilen};
        Protokoll direkt;
        direkt.stopp_nach = f.stopp_nach;
        direkt_leser(direkt);

        Leser leser{f.zeilen};
        Protokoll vorgelesen;
        vorgelesen.stopp_nach = f.stopp_nach;
        vorlesen(std::ref(leser), vorgelesen);
        EXPECT_EQ(vorgelesen.eintraege, direkt.eintraege) << f.zeilen.size() << " Blätter";
    }
}

TEST(Vorlesen, EinGestopptesBlattWirdBaldNichtMehrGelesen)
{
    // A sheet formatted to its last row: the target stops after 30 rows, the reader must not
    // go on to the end of the sheet, and the next sheet is read in full.
    Leser leser{{1'000'000, 100}};
    Protokoll ziel;
    ziel.stopp_nach = 30;
    vorlesen(std::ref(leser), ziel);
    EXPECT_EQ(ziel.eintraege.size(), 1 + 30 + 1 + 1 + 30 + 1);
    EXPECT_LT(leser.geliefert.load(), 20'000u);
}

TEST(Vorlesen, FehlerDesLesersKommtNachAllemGelesenen)
{
    for (const std::size_t nach : {0u, 1u, 255u, 256u, 700u}) {
        Leser leser{{400, 400}, nach};
        Protokoll ziel;
        try {
            vorlesen(std::ref(leser), ziel);
            FAIL() << "kein Fehler nach " << nach;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Lesefehler nach " + std::to_string(nach));
        }
        const auto zeilen = std::count_if(ziel.eintraege.begin(), ziel.eintraege.end(),
                                          [](const std::string& s) { return s.find('=') != s.npos; });
        EXPECT_EQ(static_cast<std::size_t>(zeilen), nach);
    }
}

TEST(Vorlesen, FehlerDesZielsHaeltDenLeserAn)
{
    Leser leser{{1'000'000}};
    Protokoll ziel;
    ziel.fehler_bei = 100;
    EXPECT_THROW(vorlesen(std::ref(leser), ziel), std::logic_error);
    EXPECT_EQ(ziel.eintraege.size(), 1 + 100u);
    EXPECT_LT(leser.geliefert.load(), 20'000u);
}
