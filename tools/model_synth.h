// The game's vehicle models, built from a few solids so every run writes the same files: the
// pedal car, the keyboard car, the motorbike and their wheels. Each face takes one paint of a
// small palette, written as the colour of its corners, so a model is one mesh and one draw
// with no texture.
#pragma once

#include <string>
#include <vector>

namespace modelgen {

// Game space: metres, x right, y up, z forward (left-handed).
struct V3 {
    float x = 0, y = 0, z = 0;
};

// The palette.
enum class Paint {
    Red,     // the pedal car and the motorbike
    Blue,    // the keyboard car
    Trim,    // bumpers, sills, grilles
    Glass,   // windows
    Lamp,    // headlights
    Tail,    // rear lights
    Chrome,  // grille bars, exhausts, forks
    Tyre,    // rubber
    Silver,  // rims
    Gold,    // the keyboard car's rims
    White,   // stripes, the helmet
    Amber,   // fog lights
    Suit,    // the rider's jacket
    Black,   // the seat, boots, the visor
    Metal,   // the bike's frame and engine
    Hub,     // wheel centres
};
constexpr int kPaints = 16;

// A flat convex polygon, corners in order so that (b - a) x (c - a) points out of the solid.
struct Face {
    std::vector<V3> corners;
    Paint paint;
};

struct Model {
    std::vector<Face> faces;
};

Model PedalCar();
Model KeyboardCar();
Model Motorbike();
// Wheels: diameter 1 across y and z, rolling about x, centred; the same seen from either side
// (a wheel on the left is the one on the right turned round). Scale them to the wheel.
Model CarWheel();    // silver five-spoke rims
Model SportWheel();  // gold cross-spoke rims
Model BikeWheel();   // narrow, with thin spokes

// A paint's colour, red, green and blue from 0 to 1.
V3 Colour(Paint paint);
// The OBJ text of a model (right-handed, as the format wants: z mirrored, corners reversed),
// each corner with its face's colour and each face with its own normal.
std::string ToObj(const Model& model, const std::string& title);

struct Recipe {
    const char* file;  // under content/models
    Model (*make)();
    const char* title;
};
const std::vector<Recipe>& Recipes();

}  // namespace modelgen
