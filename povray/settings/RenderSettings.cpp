#include "RenderSettings.h"

#include <algorithm>
#include <array>

#include <QSettings>

namespace torvek {
namespace {

constexpr std::array kSizes{QSize(640, 480),   QSize(800, 600),   QSize(1024, 768),
                            QSize(1600, 1200), QSize(2048, 1536), QSize(3200, 2400)};
constexpr std::array kQualities{RenderQuality::Draft, RenderQuality::Normal, RenderQuality::High};

const QString kOwnKey = QStringLiteral("render/povrayOwn");
const QString kSizeKey = QStringLiteral("render/size");
const QString kQualityKey = QStringLiteral("render/quality");

// How a quality is kept in the settings file: a word, not a number, so
// that a reordered list reads the same.
QString qualityKey(RenderQuality quality) {
    switch (quality) {
        case RenderQuality::Draft:
            return QStringLiteral("draft");
        case RenderQuality::High:
            return QStringLiteral("high");
        case RenderQuality::Normal:
            break;
    }
    return QStringLiteral("normal");
}

QString sizeKey(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

}  // namespace

std::span<const QSize> renderSizes() { return kSizes; }

std::span<const RenderQuality> renderQualities() { return kQualities; }

QString renderQualityName(RenderQuality quality) {
    switch (quality) {
        case RenderQuality::Draft:
            return QStringLiteral("Draft (no antialiasing)");
        case RenderQuality::High:
            return QStringLiteral("High (antialiasing 0.1, depth 3)");
        case RenderQuality::Normal:
            break;
    }
    return QStringLiteral("Normal (antialiasing 0.3)");
}

QStringList renderOptions(const RenderSettings& settings) {
    if (settings.povrayOwn) return {};
    QStringList options{QStringLiteral("+W%1").arg(settings.size.width()),
                        QStringLiteral("+H%1").arg(settings.size.height())};
    switch (settings.quality) {
        case RenderQuality::Draft:
            options << QStringLiteral("-A");
            break;
        case RenderQuality::Normal:
            options << QStringLiteral("+A0.3");
            break;
        case RenderQuality::High:
            options << QStringLiteral("+A0.1") << QStringLiteral("+R3");
            break;
    }
    return options;
}

RenderSettings loadRenderSettings(const QSettings& store) {
    RenderSettings settings;
    settings.povrayOwn = store.value(kOwnKey, true).toBool();
    const QString size = store.value(kSizeKey).toString();
    const auto* sized = std::find_if(kSizes.begin(), kSizes.end(),
                                     [&](QSize offered) { return sizeKey(offered) == size; });
    if (sized != kSizes.end()) settings.size = *sized;
    const QString quality = store.value(kQualityKey).toString();
    for (RenderQuality offered : kQualities) {
        if (qualityKey(offered) == quality) settings.quality = offered;
    }
    return settings;
}

void saveRenderSettings(QSettings& store, const RenderSettings& settings) {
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
