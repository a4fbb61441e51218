#pragma once
// Fixture of the main window tests: a temporary VARDELO_HOME with its settings file, the main
// window on a root widget, and an example settlement.

#include "fensterhilfe.hpp"
#include "hauptfenster.hpp"
#include "testhilfe.hpp"

#include "vardelo/gui/app/app.hpp"
#include "vardelo/importer/position.hpp"

#include <QModelIndex>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace fensterhilfe {

// testhilfe::position with a phone number and a tariff, as the window shows them.
vardelo::Position position(const char* anbieter, const char* kennung, const char* art, const char* vorname,
                           const char* name, vardelo::Cent cent);

struct AppBasis : ::testing::Test {
    testhilfe::TempOrdner eigenes_home;
    // The folder of database and settings; a test may point it to another one.
    std::filesystem::path home = eigenes_home.pfad();
    QPointer<QWidget> root;
    QPointer<vardelo::gui::App> app;
    // Filled by beispiel().
    std::int64_t aid = 0;
    std::int64_t mueller = 0;
    std::int64_t schulze = 0;

    // VARDELO_HOME, and settings without the wizard and without the tip at start.
    void SetUp() override;
    void TearDown() override;

    void einstellungen(const std::string& json);
    // The settings file as it is now.
    nlohmann::json gespeichert() const;

    // The main window on a fresh root widget, not shown yet.
    void anlegen();
    void starten();
    // Shown at that place and made the active window.
    void starten_bei(const QRect& geometrie);
    // Shown 1200 × 700 pixels large (room for every column) and made the active window, which a
    // test waits for (keys reach only an active window); false when it never became active.
    bool starten_aktiv();

    // Two dealers (Müller at 80 % on freenet 111, Schulze at 100 % on Vodafone V9), the inactive
    // Zander, and a settlement "Oktober 2026" with assigned and unassigned positions; its id.
    std::int64_t beispiel();

    // The text of a status bar field.
    QString feld(const char* name) const;
    // The group labels of the table, in order.
    QStringList labels() const;
    // The table row of the group with that label (invalid when there is none).
    QModelIndex gruppen_index(const char* label) const;
    // Makes the dealer the current view.
    void ansicht(std::int64_t id);
};

} // namespace fensterhilfe
