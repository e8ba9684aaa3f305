// An image map (map.ppm beside this scene) on a plane, a sphere and a box,
// with interpolation and the planar, spherical and repeating mappings.
#version 3.7;
#include "colors.inc"

global_settings { assumed_gamma 1.0 }
camera { location <0, 1.5, -5> look_at <0, 0.6, 0> angle 45 }
light_source { <3, 6, -5> color White }
plane { y, 0 pigment { image_map { ppm "map.ppm" interpolate 2 } rotate x * 90 scale 2 } }
sphere { <-1.2, 0.8, 0>, 0.8 pigment { image_map { ppm "map.ppm" map_type 1 interpolate 4 } } }
box { <0.4, 0, -0.6>, <2, 1.2, 0.6>
    pigment { image_map { ppm "map.ppm" once } translate <-0.5, -0.5, 0> scale 1.2 }
    finish { specular 0.4 } }
