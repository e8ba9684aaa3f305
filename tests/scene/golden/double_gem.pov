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

//This is the declaration for the gem
#declare Facets=union{
#declare facet=box
{
  <-1, .8, -1>  // one corner position <X1 Y1 Z1>
  < 1,  1,  1>  // other corner position <X2 Y2 Z2>
rotate 55*z
translate .35*y
}

object {facet}
object {facet rotate 90*y}
object {facet rotate 180*y}
object {facet rotate 270*y}
object {facet rotate 45*y}
object {facet rotate 135*y}
object {facet rotate 225*y}
object {facet rotate 315*y}

#declare facet2=box
{
  <-1, .8, -1>  // one corner position <X1 Y1 Z1>
  < 1,  1,  1>  // other corner position <X2 Y2 Z2>
rotate 40*z
translate .52*y
}

object {facet2}
object {facet2 rotate 90*y}
object {facet2 rotate 180*y}
object {facet2 rotate 270*y}
object {facet2 rotate 45*y}
object {facet2 rotate 135*y}
object {facet2 rotate 225*y}
object {facet2 rotate 315*y}

#declare facet3=box
{
  <-1, .8, -1>  // one corner position <X1 Y1 Z1>
    < 1,  1,  1>  // other corner position <X2 Y2 Z2>
rotate 15*z
translate .65*y
}

object {facet3}
object {facet3 rotate 90*y}
object {facet3 rotate 180*y}
object {facet3 rotate 270*y}
object {facet3 rotate 45*y}
object {facet3 rotate 135*y}
object {facet3 rotate 225*y}
object {facet3 rotate 315*y}
}

#declare GEM=difference{
difference{
// create a sphere shape
sphere
{
<0, 1, 0> // center of sphere <X Y Z>
  0.5       // radius of sphere

}

object {Facets}
object {Facets rotate 15*y}}
// create a box that extends between the 2 specified points
box
{
  <-1, -1, -1>  // one corner position <X1 Y1 Z1>
  < 1,  1,  1>  // other corner position <X2 Y2 Z2>
  translate .1*y

  }}
//The Gem Declaration End here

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

object {GEM
texture {Ruby}
finish {ambient 1}
scale <.6,1,.6>
translate .4*y}