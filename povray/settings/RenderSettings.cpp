/*
 * Keeps the tables of sizes and qualities on offer, and turns render settings into povray options
 * or into stored text and back. Saving writes what sizeKey() and qualityKey() make of a value;
 * loading makes the same text for each offered value and compares, so nothing is parsed and only
 * offered values can come back. rowOf() is the one way from a quality to its key, name and
 * options.
 */
#include "povray/settings/RenderSettings.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <QCoreApplication>
#include <QSettings>

namespace torvek {
namespace {

constexpr std::array kSizes{QSize(640, 480),   QSize(800, 600),   QSize(1024, 768),
                            QSize(1600, 1200), QSize(2048, 1536), QSize(3200, 2400)};

// Each quality offered, in order: how it is kept in the settings file (a
// word, not a number, so that a reordered list reads the same), how it is
// named to the user, and its povray options.
struct QualityRow {
    RenderQuality quality;
    const char* key;
    const char* name;
    const char* options;  // separated by blanks
};

// clang-format off
constexpr std::array<QualityRow, 3> kQualityRows{{
    {RenderQuality::Draft,  "draft",  QT_TRANSLATE_NOOP("RenderSettings", "Draft (no antialiasing)"),          "-A"},
    {RenderQuality::Normal, "normal", QT_TRANSLATE_NOOP("RenderSettings", "Normal (antialiasing 0.3)"),        "+A0.3"},
    {RenderQuality::High,   "high",   QT_TRANSLATE_NOOP("RenderSettings", "High (antialiasing 0.1, depth 3)"), "+A0.1 +R3"},
}};
// clang-format on

constexpr std::array kQualities = [] {
    // Filled from the rows at compile time, so a quality added to the table is offered without a
    // second list to change.
    std::array<RenderQuality, kQualityRows.size()> qualities{};
    for (std::size_t i = 0; i < kQualityRows.size(); ++i) qualities[i] = kQualityRows[i].quality;
    return qualities;
}();

// A value outside the enumeration reads as Normal, the default.
const QualityRow& rowOf(RenderQuality quality) {
    for (const QualityRow& row : kQualityRows) {
        if (row.quality == quality) return row;
    }
    // The index relies on Normal being the second row; it must change if the rows are reordered.
    return kQualityRows[1];
}

const QString kOwnKey = QStringLiteral("render/povrayOwn");
const QString kSizeKey = QStringLiteral("render/size");
const QString kQualityKey = QStringLiteral("render/quality");

QString qualityKey(RenderQuality quality) { return QLatin1StringView(rowOf(quality).key); }

// QSize(800, 600) gives "800x600". With another form here, sizes already saved would match nothing
// and load as the default.
QString sizeKey(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

}  // namespace

// The span points into a constant that lives as long as the program, so callers may keep it.
std::span<const QSize> renderSizes() { return kSizes; }

std::span<const RenderQuality> renderQualities() { return kQualities; }

QString renderQualityName(RenderQuality quality) {
    // The table holds the untranslated text. The context must be the one in its QT_TRANSLATE_NOOP
    // entries, or no translation is found.
    return QCoreApplication::translate("RenderSettings", rowOf(quality).name);
}

QStringList renderOptions(const RenderSettings& settings) {
    if (settings.povrayOwn) return {};
    QStringList options{QStringLiteral("+W%1").arg(settings.size.width()),
                        QStringLiteral("+H%1").arg(settings.size.height())};
    // Each option has to be an argument of its own: High at 800 by 600 gives +W800, +H600, +A0.1
    // and +R3.
    return options + QString::fromLatin1(rowOf(settings.quality).options).split(u' ');
}

RenderSettings loadRenderSettings(const QSettings& store) {
    RenderSettings settings;
    settings.povrayOwn = store.value(kOwnKey, true).toBool();
    const QString size = store.value(kSizeKey).toString();
    const auto* sized = std::find_if(kSizes.begin(), kSizes.end(),
                                     [&](QSize offered) { return sizeKey(offered) == size; });
    // An unset or unknown size matches no entry and leaves the default from RenderSettings.
    if (sized != kSizes.end()) settings.size = *sized;
    const QString quality = store.value(kQualityKey).toString();
    for (RenderQuality offered : kQualities) {
        if (qualityKey(offered) == quality) settings.quality = offered;
    }
    return settings;
}

void saveRenderSettings(QSettings& store, const RenderSettings& settings) {
    // Size and quality are saved even while povrayOwn is set, so the user's choice is still there
    // when it is turned off.
    store.setValue(kOwnKey, settings.povrayOwn);
    store.setValue(kSizeKey, sizeKey(settings.size));
    store.setValue(kQualityKey, qualityKey(settings.quality));
}

RenderSettings loadRenderSettings() { return loadRenderSettings(QSettings()); }

void saveRenderSettings(const RenderSettings& settings) {
    QSettings store;
    saveRenderSettings(store, settings);
}

}  // namespace torvek
