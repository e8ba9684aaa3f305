#pragma once

#include <span>

#include <QSize>
#include <QString>
#include <QStringList>

class QSettings;

namespace torvek {

// How large and how smooth the renders that Torvek starts come out: the
// picture button's and the Render menu's, never the live preview's.
//
// "POV-Ray's own settings" passes nothing, so whatever povray.ini POV-Ray
// reads (beside the scene, the user's or the system's) decides, as it
// always has. Otherwise the size and the quality go on povray's command
// line, where they rule over any povray.ini.
enum class RenderQuality {
    Draft,   // no antialiasing
    Normal,  // antialiasing, threshold 0.3
    High,    // antialiasing, threshold 0.1, depth 3
};

struct RenderSettings {
    bool povrayOwn = true;
    QSize size{800, 600};
    RenderQuality quality = RenderQuality::Normal;

    bool operator==(const RenderSettings&) const = default;
};

// The sizes offered, smallest first. All are 4:3, the shape of the scene's
// camera: any other would stretch the axe.
std::span<const QSize> renderSizes();

// The qualities offered, in order, and how each is named to the user.
std::span<const RenderQuality> renderQualities();
QString renderQualityName(RenderQuality quality);

// The povray options for the settings: none for POV-Ray's own, else
// "+W<width>", "+H<height>" and the quality's antialiasing options.
QStringList renderOptions(const RenderSettings& settings);

// The settings kept under "render/" in `store`; a size or a quality that
// is not offered reads as the default one.
RenderSettings loadRenderSettings(const QSettings& store);
void saveRenderSettings(QSettings& store, const RenderSettings& settings);

// The same, in the program's own settings (QSettings' defaults: the
// organisation "Torvek", the application "torvek").
RenderSettings loadRenderSettings();
void saveRenderSettings(const RenderSettings& settings);

}  // namespace torvek
