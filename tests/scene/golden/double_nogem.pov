// ==== Standard POV-Ray Includes ==== 
#include "colors.inc"// Standard Color definitions
#include "textures.inc"// Standard Texture definitions
#include "woods.inc"
#include "jewels.inc"

background {color Black}

camera
{
  location  <0.0 , -2 ,-9>
  look_at   <0.0 , -2 , 0.0>
//  up       <0,1,0>
//  right    <.53521,0,0>
}

light_source
{
  0*x // light's position (translated below)
  color red 1.0  green 1.0  blue 1.0  // light's color
  translate <10.0 , 10.0 ,-50.0>
}

light_source
{
  0*x // light's position (translated below)
  color red 1.0  green 1.0  blue 1.0  // light's color
  translate <0.0 , 3.0 ,0>
}
//This union makes the enitire blade
union{
//this makes the blade
difference{
// create a sphere shape
sphere
{
  <0, 1, 0> // center of sphere <X Y Z>
  2       // radius of sphere
  scale <1,1,.3> // <= Note: Spheres can become ellipses by uneven scaling
}

//This creates the edge of the blade on one side
torus
{
  2.05,
  0.75
rotate 90*x
translate -.6*z
translate 1*y}

//This creates the edge of the blade on the other side
torus
{
  2.05,
  0.75
rotate 90*x
translate .6*z
translate 1*y}

//These two cylinders create the cutous from the blade so it's not just a complete circle
cylinder
{
  1*z,  -1*z, 1
  translate -.2*y
  texture {Chrome_Metal}
  // open
}

cylinder
{
  1*z,  -1*z, 1
  translate 2.2*y
}

scale <1,1,.25>}texture{Chrome_Metal}}
//the blade ends here

cylinder
{
.5*y,  1.5*y, .3
texture {Chrome_Metal}}//This is the haft
union{
cylinder
{
  -6*y,  1.5*y, .2
}

sphere {
<0,-6,0>,.2}
texture {T_Wood1 rotate 80*x}}

