#pragma once

#include <QByteArray>

namespace torvek::testing {

// A scene whose render takes a while, the longer the more samples its focal
// blur takes (at 640 x 480: seconds with 6, minutes with 4000). POV-Ray
// counts its pixels as it goes, so its progress shows.
inline QByteArray slowScene(int blurSamples) {
    return "#version 3.7;\n"
           "global_settings { assumed_gamma 1 }\n"
           "#include \"colors.inc\"\n"
           "camera { location <0, 0, -3> look_at 0 aperture 0.4 blur_samples " +
           QByteArray::number(blurSamples) +
           " focal_point <0, 0, 0> }\n"
           "light_source { <2, 4, -3> color White area_light <1, 0, 0>, <0, 1, 0>, 4, 4 }\n"
           "sphere { 0, 1 pigment { color Red } finish { reflection 0.3 } }\n"
           "plane { y, -1 pigment { checker color White color Blue } }\n";
}

}  // namespace torvek::testing
