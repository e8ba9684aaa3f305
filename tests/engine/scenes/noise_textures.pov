// A small scene for the Windows engine against Debian's povray: POV-Ray's
// noise in several guises (bozo, granite, wood from woods.inc, a bumpy
// normal, scattering media), the stock include files, a light's shadow, a
// reflection and antialiasing.
#version 3.7;
#include "colors.inc"
#include "textures.inc"
#include "woods.inc"

global_settings { assumed_gamma 1.0 }
camera { location <0, 1.4, -4.5> look_at <0, 0.6, 0> angle 50 }
light_source { <4, 6, -5> color White }
light_source { <-3, 4, -2> color rgb 0.4 shadowless }

plane { y, 0
    pigment { granite scale 0.7 color_map { [0 White] [1 MidnightBlue] } }
    normal { bumps 0.4 scale 0.2 }
    finish { reflection 0.1 }
}
sphere { <0, 0.8, 0>, 0.8
    pigment { bozo turbulence 0.6 color_map { [0 Red] [0.5 Orange] [1 Yellow] } scale 0.3 }
    finish { phong 0.6 }
}
box { <1.1, 0, -0.5>, <1.9, 0.8, 0.3> texture { T_Wood10 scale 0.5 } }
sphere { <-1.5, 0.6, 0>, 0.6
    pigment { color rgbt <1, 1, 1, 1> }
    interior { media { scattering { 1, 0.6 } density { granite color_map { [0 rgb 0] [1 rgb 1] } } } }
    hollow
}
