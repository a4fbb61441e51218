// The offline validator the e-invoice and payment tests rely on: its tools are installed and it
// accepts the official examples, so that a finding in those tests is about our files.
#include "testhilfe.hpp"

#include <gtest/gtest.h>

using namespace testhilfe;

TEST(Pruefregeln, NehmenDieOffiziellenBeispieleAn)
{
    const std::filesystem::path beispiele = std::filesystem::path(VARDELO_PRUEFEN).parent_path() / "beispiele";
    const struct {
        const char* art;
        const char* datei;
    } FAELLE[] = {{"", "xrechnung-389-gutschrift.xml"},
                  {"", "xrechnung-380-rechnung.xml"},
                  {"--sepa", "pain.001.001.09-beispiel.xml"}};
    for (const auto& f : FAELLE) {
        std::string ausgabe;
        EXPECT_EQ(pruefen(f.art, {beispiele / f.datei}, &ausgabe), 0) << f.datei << "\n" << ausgabe;
        EXPECT_NE(ausgabe.find("1 Datei(en) geprüft, 0 mit Fehlern"), std::string::npos) << ausgabe;
    }
}
