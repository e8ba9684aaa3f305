// Fine detail for the antialiasing options the test gives (adaptive
// supersampling with jitter, method 2): thin stripes, edges against the
// sky and a reflective floor, where every sample POV-Ray adds counts.
#version 3.7;
#include "colors.inc"

global_settings { assumed_gamma 1.0 }
camera { location <0, 1.5, -6> look_at <0, 0.5, 0> angle 40 }
light_source { <3, 8, -6> color White }
sky_sphere { pigment { gradient y color_map { [0 rgb <0.6, 0.7, 1>] [1 rgb <0.1, 0.2, 0.6>] } } }
plane { y, 0
    pigment { checker Black White scale 0.25 }
    finish { reflection 0.3 }
}
#declare I = 0;
#while (I < 12)
    cylinder { <-2 + I * 0.35, 0, 0>, <-2 + I * 0.35, 1.6, 0.4>, 0.04
        pigment { color rgb <1, I / 12, 0.2> } finish { phong 0.8 } }
    #declare I = I + 1;
#end
torus { 0.8, 0.08 rotate x * 70 translate <0, 1.3, 1.5>
    pigment { radial frequency 24 color_map { [0.5 Red] [0.5 White] } } }
