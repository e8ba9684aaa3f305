// Participating media: a scattering and an emitting medium in a hollow
// container, and a spotlight through the scattering one, where POV-Ray's
// media sampling (method 3, with its jitter) decides the pixels.
#version 3.7;
#include "colors.inc"

global_settings { assumed_gamma 1.0 }
camera { location <0, 1.2, -5> look_at <0, 0.8, 0> angle 45 }
light_source { <0, 6, 0> color White spotlight point_at <0, 0, 0> radius 12 falloff 18 media_interaction on }
light_source { <-4, 3, -4> color rgb 0.3 media_interaction off }
plane { y, 0 pigment { checker White Gray40 scale 0.5 } }
box { <-2, 0.01, -1>, <2, 3, 1>
    pigment { rgbt 1 }
    hollow
    interior {
        media {
            scattering { 2, rgb 0.08 extinction 0.6 }
            method 3 intervals 1 samples 8 jitter 0.4
            density { spherical scale 1.5 translate <0, 1.2, 0> }
        }
        media {
            emission rgb <0.6, 0.2, 0.05>
            density { bozo turbulence 0.5 scale 0.4 color_map { [0 rgb 0] [0.6 rgb 0] [1 rgb 1] } }
        }
    }
}
