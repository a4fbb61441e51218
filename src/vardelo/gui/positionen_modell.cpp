/*
 * Forms labelled groups out of positions, orders the positions inside them and serves the result
 * to a Qt view as a tree of two levels. The steps build on one another: gruppieren makes the
 * groups with their sums, innerhalb_sortieren can then reorder each group, and fuellen takes the
 * finished vector. Groups hold bare pointers throughout, so the positions must stay alive and in
 * place until the next fill. In the model the internalId of an index tells both kinds of row
 * apart, and data() sends each kind to its own function, which works out text, colour and tooltip
 * on demand.
 */
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>

namespace vardelo::gui {

namespace {



// The differing factors keep the two texts apart: without them, swapped fields would give the same
// hash, and two equal fields would cancel each other out in the XOR.
struct SchluesselHash {
    std::size_t operator()(const GruppenSchluessel& s) const noexcept
    {
        const std::size_t h1 = std::hash<std::int64_t>{}(s.haendler);
        const std::size_t h2 = std::hash<std::string_view>{}(s.a);
        const std::size_t h3 = std::hash<std::string_view>{}(s.b);
        return h1 ^ (h2 * 31) ^ (h3 * 1000003);
    }
};

// Needs at least one position, which gruppieren guarantees by creating a group only for a position
// it adds at once. Two positions at 70 % show that percentage; one at 70 % and one without any
// show "gemischt", unless the group's commissions add up to 0, which leaves the cell empty.
QString prozent_zelle(const Gruppe& g)
{
    // One percentage only when every position carries the same one; a hand-set position has none.
    const std::optional<double> erstes = g.positionen.front()->prozent;
    const bool einheitlich = erstes && std::all_of(g.positionen.begin(), g.positionen.end(),
                                                   [&](const PositionsZeile* p) { return p->prozent == erstes; });
    if (einheitlich)
        return u8(fmt_percent(erstes));
    return g.provision != 0 ? QStringLiteral("gemischt") : QString();
}


} // namespace

std::vector<Gruppe> gruppieren(const std::vector<const PositionsZeile*>& positionen,
                               const std::function<GruppenSchluessel(const PositionsZeile&)>& schluessel_von,
                               const std::function<QString(const PositionsZeile&)>& label_von)
{
    // Both maps store positions in this vector instead of references, because push_back may move
    // the groups. These numbers hold only until the sort below, after which the maps are no longer
    // used.
    std::vector<Gruppe> gruppen;
    // The keys contain string_views, so the texts schluessel_von points to must outlive this call;
    // a view of a temporary string would dangle.
    std::unordered_map<GruppenSchluessel, std::size_t, SchluesselHash> nach_schluessel;
    // Different keys may still give the same label ("(ohne)" typed as a commission type).
    QHash<QString, std::size_t> nach_label;
    for (const PositionsZeile* p : positionen) {
        const GruppenSchluessel s = schluessel_von(*p);
        auto it = nach_schluessel.find(s);
        if (it == nach_schluessel.end()) {
            const QString label = label_von(*p);
            auto l = nach_label.find(label);
            if (l == nach_label.end()) {
                // The size before push_back is the number the new group is about to get.
                l = nach_label.insert(label, gruppen.size());
                gruppen.push_back(Gruppe{label, {}, 0, 0, {}});
            }
            // A key with a known label is tied to the existing group, so two keys can share one
            // group row and later positions find it without making the label again.
            it = nach_schluessel.emplace(s, *l).first;
        }
        Gruppe& g = gruppen[it->second];
        g.positionen.push_back(p);
        g.provision += p->betrag_orig;
        g.auszahlung += p->betrag;
    }
    // Character codes, case-sensitive: "(" before digits, capitals before small letters.
    std::stable_sort(gruppen.begin(), gruppen.end(), [](const Gruppe& x, const Gruppe& y) {
        return QString::compare(x.label, y.label, Qt::CaseSensitive) < 0;
    });
    // The percentage can only be settled now, since every position of the group has a say in it.
    for (Gruppe& g : gruppen)
        g.prozent = prozent_zelle(g);
    return gruppen;
}

// Reorders in place, with stable sorts, so ties keep the order they had on entry. To get ties in
// table order, pass groups fresh from gruppieren, not ones already sorted by another column.
bool innerhalb_sortieren(std::vector<Gruppe>& gruppen, int spalte, Qt::SortOrder richtung)
{
    using Zeiger = const PositionsZeile*;
    // Descending order swaps the operands instead of reversing the result, which would also turn
    // round the order of equal values.
    const bool auf = richtung == Qt::AscendingOrder;
    const auto nach = [&](auto wert) {
        for (Gruppe& g : gruppen)
            std::stable_sort(g.positionen.begin(), g.positionen.end(),
                             [&](Zeiger x, Zeiger y) { return auf ? wert(*x) < wert(*y) : wert(*y) < wert(*x); });
    };
    // Texts the user reads compare as a German reader orders them (umlauts beside their vowel,
    // small and capital letters together): one sort key per position, made once per sort.
    const auto nach_text = [&](auto text) {
        QCollator sammler{QLocale(QLocale::German, QLocale::Germany)};
        sammler.setCaseSensitivity(Qt::CaseInsensitive);
        // Runs of digits compare as numbers, so "Tarif 9" comes before "Tarif 10".
        sammler.setNumericMode(true);
        for (Gruppe& g : gruppen) {
            std::vector<std::pair<QCollatorSortKey, Zeiger>> schluessel;
            schluessel.reserve(g.positionen.size());
            for (Zeiger p : g.positionen)
                schluessel.emplace_back(sammler.sortKey(text(*p)), p);
            std::stable_sort(schluessel.begin(), schluessel.end(), [auf](const auto& x, const auto& y) {
                return auf ? x.first.compare(y.first) < 0 : y.first.compare(x.first) < 0;
            });
            // Only the pairs were sorted, so their pointers are written back in the new order.
            for (std::size_t i = 0; i < schluessel.size(); ++i)
                g.positionen[i] = schluessel[i].second;
        }
    };
    switch (spalte) {
    case PositionenModell::Kunde:
        nach_text([](const PositionsZeile& p) { return _kunde(p); });
        return true;
    case PositionenModell::Tarif:
        nach_text([](const PositionsZeile& p) { return u8(p.tarif); });
        return true;
    case PositionenModell::Datum:
        // ISO dates order as text.
        nach([](const PositionsZeile& p) -> const std::string& { return p.datum; });
        return true;
    case PositionenModell::Rufnummer:
        // Numbers are compared as text, character by character: "0151" comes before "089" although
        // it is longer.
        nach([](const PositionsZeile& p) -> const std::string& { return p.rufnummer; });
        return true;
    case PositionenModell::Provision:
        nach([](const PositionsZeile& p) { return p.betrag_orig; });
        return true;
    case PositionenModell::Auszahlung:
        nach([](const PositionsZeile& p) { return p.betrag; });
        return true;
    // Zeitraum, Kennung and Prozent end here, with the groups left untouched.
    default:
        return false;
    }
}

// The order of the tests is the order of precedence. A payout typed by hand as 5000 on a
// commission of 10000 also differs from it, but is reported as Manuell because that test comes
// first.
Stil stil_von(const PositionsZeile& p)
{
    if (p.abgerechnet())
        return Stil::Abgerechnet;
    if (p.von_hand())
        return Stil::Manuell;
    if (storno_ohne_ursprung(p))
        return Stil::OhneUrsprung;
    if (p.betrag != p.betrag_orig)
        return Stil::Abweichend;
    return Stil::Keiner;
}

QString auffaellig_grund(const PositionsZeile& p)
{
    if (!auffaellig(p))
        return {};
    // Zero has to be tested first, as it has no sign to compare: a payout of -500 on 0 would
    // otherwise be reported as a different sign, and 500 on 0 as too high.
    if (p.betrag_orig == 0)
        return QStringLiteral("Auffällig: Betrag von Hand auf eine Provision von 0,00 €");
    if ((p.betrag < 0) != (p.betrag_orig < 0))
        return QStringLiteral("Auffällig: Auszahlung mit anderem Vorzeichen als die Provision");
    return QStringLiteral("Auffällig: Auszahlung höher als die Provision");
}

std::string suchtext(const PositionsZeile& p)
{
    // In this order: a search may span neighbours ("anna schmidt" is first name and surname).
    using Z = PositionsZeile;
    static constexpr std::string Z::*FELDER[] = {&Z::rufnummer, &Z::vorname, &Z::name, &Z::tarif, &Z::provisionsart,
                                                 &Z::kennung, &Z::zeitraum, &Z::aktionscode, &Z::imei};
    // Nine fields need eight blanks between them; with the sizes added, the text is built in one
    // allocation.
    std::size_t laenge = std::size(FELDER) - 1;
    for (const auto feld : FELDER)
        laenge += (p.*feld).size();
    std::string text;
    text.reserve(laenge);
    for (const auto feld : FELDER) {
        // This compares member pointers, not contents, so just the first field goes without a
        // blank. An empty field still adds its own, which leaves two blanks in a row between its
        // neighbours.
        if (feld != FELDER[0])
            text += ' ';
        text += p.*feld;
    }
    // Plain ASCII needs no trip through QString; everything else is lowered by Unicode rules.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return text;
    }
    // "MÜLLER" becomes "müller" here, which the ASCII branch could not do. In both branches the
    // letters A to Z come out small, so a search term has to be lowered as well before it is
    // compared.
    return QString::fromStdString(text).toLower().toStdString();
}

QString _kunde(const PositionsZeile& p)
{
    if (p.vorname.empty() && p.name.empty())
        return QStringLiteral("(ohne Name)");
    // A single name stands alone, without a stray blank. Sorting by Kunde uses this same text, so
    // rows order by what the table shows, first name first.
    if (p.vorname.empty() || p.name.empty())
        return u8(p.vorname.empty() ? p.name : p.vorname);
    return u8(p.vorname + ' ' + p.name);
}

QString _datum_de(const std::string& iso)
{
    if (iso.empty())
        return {};
    // The parts are reversed without any check: "2026-10-07" becomes "07.10.2026", "2026-10"
    // becomes "10.2026", and a text without a hyphen stays as it is.
    const QStringList teile = u8(iso).split(u'-');
    QStringList umgekehrt(teile.rbegin(), teile.rend());
    return umgekehrt.join(u'.');
}

QString _zeitraum_kurz(const std::string& z)
{
    // Static, so the pattern is compiled once and not for each cell. It checks the number of
    // digits, not whether month and day exist.
    static const QRegularExpression muster(QStringLiteral(
        R"(^(\d{4})\.(\d{2})\.(\d{2})\s*-\s*(\d{4})\.(\d{2})\.(\d{2})$)"));
    const QString text = u8(z).trimmed();
    const QRegularExpressionMatch m = muster.match(text);
    if (!m.hasMatch())
        return u8(z);
    // Groups 1 and 4, the years, are dropped even when they differ: "2026.12.28-2027.01.03"
    // becomes "28.12.–03.01.".
    return m.captured(3) + u'.' + m.captured(2) + QStringLiteral(".–") + m.captured(6) + u'.'
           + m.captured(5) + u'.';
}

// ---- Model ----------------------------------------------------------------------------------
//
// internalId 0 marks a group row; a position row carries its group's number plus one.

PositionenModell::PositionenModell(QObject* parent) : QAbstractItemModel(parent) {}

// The reset invalidates every index the view holds, which is essential because an index is only a
// pair of numbers into gruppen_. The lookup in orte_ describes the old rows and has to go too;
// belege_ and ursprunge_ stay as they were set.
void PositionenModell::fuellen(std::vector<Gruppe> gruppen)
{
    beginResetModel();
    gruppen_ = std::move(gruppen);
    orte_.clear();
    endResetModel();
}

const PositionsZeile* PositionenModell::position(const QModelIndex& index) const
{
    if (!index.isValid() || !index.internalId())
        return nullptr;
    // There is no range check here, so the index must come from the current fill.
    return gruppen_[index.internalId() - 1].positionen[static_cast<std::size_t>(index.row())];
}

int PositionenModell::gruppe(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    return index.internalId() ? static_cast<int>(index.internalId() - 1) : index.row();
}

QModelIndex PositionenModell::gruppen_index(int gruppe, int spalte) const
{
    return index(gruppe, spalte);
}

QModelIndex PositionenModell::positions_index(std::int64_t id, int spalte) const
{
    // An empty map means that no lookup has happened since the last fill. Should an id occur
    // twice, the later row replaces the earlier one.
    if (orte_.isEmpty()) {
        for (std::size_t g = 0; g < gruppen_.size(); ++g)
            for (std::size_t r = 0; r < gruppen_[g].positionen.size(); ++r)
                orte_.insert(gruppen_[g].positionen[r]->id, {static_cast<int>(g), static_cast<int>(r)});
    }
    const auto it = orte_.constFind(id);
    if (it == orte_.constEnd())
        return {};
    return createIndex(it->second, spalte, static_cast<quintptr>(it->first + 1));
}

// A row under a group stores the group's number plus one, since 0 is taken by the group rows. The
// third position of group 4 gets row 2 and id 5, from which position() reads
// gruppen_[4].positionen[2] and parent() gets back to row 4.
QModelIndex PositionenModell::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= SPALTEN)
        return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(gruppen_.size()))
            return {};
        return createIndex(row, column, quintptr{0});
    }
    if (parent.internalId() || parent.row() >= static_cast<int>(gruppen_.size()))
        return {};
    if (row >= static_cast<int>(gruppen_[static_cast<std::size_t>(parent.row())].positionen.size()))
        return {};
    return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex PositionenModell::parent(const QModelIndex& index) const
{
    if (!index.isValid() || !index.internalId())
        return {};
    // Column 0 follows Qt's convention that only the first column has children; rowCount expects
    // the same.
    return createIndex(static_cast<int>(index.internalId() - 1), 0, quintptr{0});
}

int PositionenModell::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(gruppen_.size());
    if (parent.internalId() || parent.column() != 0)
        return 0;
    return static_cast<int>(gruppen_[static_cast<std::size_t>(parent.row())].positionen.size());
}

int PositionenModell::columnCount(const QModelIndex&) const
{
    return SPALTEN;
}

bool PositionenModell::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

Qt::ItemFlags PositionenModell::flags(const QModelIndex& index) const
{
    // Position rows are leaves: said so, the view keeps no persistent index per row when it
    // expands every group (which otherwise grows with the square of the rows).
    const Qt::ItemFlags f = QAbstractItemModel::flags(index);
    return index.isValid() && index.internalId() ? f | Qt::ItemNeverHasChildren : f;
}

QVariant PositionenModell::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The titles must stand in the order of the enum Spalte, which indexes them.
    static const char* const TITEL[SPALTEN] = {"Provisionsart / Kunde", "Datum", "Rufnummer", "Tarif",
                                               "Zeitraum", "Kennung", "Provision", "%", "Auszahlung"};
    if (role == Qt::DisplayRole && section >= 0 && section < SPALTEN)
        return QString::fromUtf8(TITEL[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (section >= Provision ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

QVariant PositionenModell::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (index.column() >= Provision ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    if (!index.internalId())
        return gruppen_daten(gruppen_[static_cast<std::size_t>(index.row())], index.row(), index.column(), role);
    // position() cannot return null here, because group rows have already been dealt with above.
    return positions_daten(*position(index), index.column(), role);
}

QVariant PositionenModell::gruppen_daten(const Gruppe& g, int gruppe, int spalte, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        switch (spalte) {
        case Kunde:
            return g.label + QStringLiteral("  (") + QString::number(g.positionen.size()) + u')';
        case Provision:
            return u8(fmt(g.provision));
        case Prozent:
            return g.prozent;
        case Auszahlung:
            return u8(fmt(g.auszahlung));
        default:
            return QString();
        }
    case Qt::BackgroundRole:
        return LIGHT;
    case Qt::FontRole:
        return FONT_BOLD();
    case KennungRolle:
        // This number is the group's place in the current fill and may mean another group after
        // the next one, whereas "p17" is built from the position's own id.
        return QStringLiteral("g%1").arg(gruppe);
    default:
        return {};
    }
}

QVariant PositionenModell::positions_daten(const PositionsZeile& p, int spalte, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        switch (spalte) {
        case Kunde:
            return _kunde(p);
        case Datum:
            return _datum_de(p.datum);
        case Rufnummer:
            return u8(p.rufnummer);
        case Tarif:
            return u8(p.tarif);
        case Zeitraum:
            return _zeitraum_kurz(p.zeitraum);
        case Kennung:
            return p.haendler_fest ? u8(p.kennung) + QStringLiteral(" (fest)") : u8(p.kennung);
        case Provision:
            return u8(fmt(p.betrag_orig));
        case Prozent:
            // A typed amount follows from no percentage, so the cell says so; a percentage chosen
            // by hand is still shown as a number and explained in the tooltip.
            return p.manuell == Manuell::Betrag ? QStringLiteral("manuell") : u8(fmt_percent(p.prozent));
        case Auszahlung:
            return u8(fmt(p.betrag));
        default:
            return {};
        }
    case Qt::ForegroundRole:
        switch (stil_von(p)) {
        case Stil::Manuell:
            return farbe(Rolle::VonHand);
        case Stil::Abweichend:
            return farbe(Rolle::Abweichend);
        case Stil::Abgerechnet:
            return farbe(Rolle::Abgerechnet);
        case Stil::OhneUrsprung:
            return farbe(Rolle::StornoOhneUrsprung);
        case Stil::Keiner:
            // An empty value leaves the text in the view's own colour.
            return {};
        }
        return {};
    case Qt::BackgroundRole:
        // Independent of the text colour, so a row typed by hand can be marked as implausible at
        // the same time.
        return auffaellig(p) ? QVariant(farbe(Rolle::Auffaellig)) : QVariant();
    case Qt::ToolTipRole: {
        // Up to four notes collect here, one per line, each adding a line break only when
        // something stands before it. The note on the percentage appears in that column alone, the
        // others in every column.
        QString tipp = auffaellig_grund(p);
        if (spalte == Prozent && p.manuell == Manuell::Prozent)
            tipp = (tipp.isEmpty() ? QString() : tipp + u'\n')
                   + QStringLiteral("Von Hand festgelegt: %1 – bleibt beim Neuberechnen erhalten; "
                                    "„Auf Regel zurücksetzen“ hebt es auf.")
                         .arg(u8(fmt_percent(p.prozent)));
        // A known contract is named only if set_ursprunge supplied a text for this position;
        // otherwise the note is left out.
        if (p.ursprung_id) {
            if (const auto u = ursprunge_.find(p.id); u != ursprunge_.end())
                tipp = (tipp.isEmpty() ? QString() : tipp + u'\n') + u->second;
        } else if (storno_ohne_ursprung(p)) {
            tipp = (tipp.isEmpty() ? QString() : tipp + u'\n') + u8(ohne_ursprung_text(p));
        }
        if (p.gutschrift_id) {
            const auto beleg = belege_.find(*p.gutschrift_id);
            // arg() binds to the literal before the join, so a "%1" in the earlier notes is not
            // replaced. A document missing from belege_ is called "einer Gutschrift".
            tipp = (tipp.isEmpty() ? QString() : tipp + u'\n')
                   + QStringLiteral("Abgerechnet mit %1 – zum Ändern die Gutschrift zuerst stornieren.")
                         .arg(beleg != belege_.end() ? beleg->second : QStringLiteral("einer Gutschrift"));
        }
        // An empty QVariant means no tooltip at all.
        return tipp.isEmpty() ? QVariant() : QVariant(tipp);
    }
    case KennungRolle:
        return QStringLiteral("p%1").arg(p.id);
    default:
        return {};
    }
}

} // namespace vardelo::gui
