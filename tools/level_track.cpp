// A level from its description: the track walked piece by piece, then everything placed
// along it.
#include "tools/level_track.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/reflect.h"
#include "game/RegisterTypes.h"
#include "tools/level_gen.h"
#include "tools/props_kit.h"

namespace levelgen {
namespace {

// The painted surface pictures (content/textures, tools/texture_synth.cpp) with their mean
// colours: a surface takes a picture and the tint that brings its mean to the colour the
// theme asks for, so a level keeps its palette and gains the grain.
struct Picture {
    const char* file;
    // Channel means as fractions of 1. Tint divides by them, so none may be zero.
    double r, g, b;
};
constexpr Picture kRoadPicture{"textures/road.png", 0.299, 0.302, 0.310};
constexpr Picture kKerbPicture{"textures/kerb.png", 0.802, 0.508, 0.490};
constexpr Picture kGrassPicture{"textures/grass.png", 0.366, 0.553, 0.198};
constexpr Picture kSandPicture{"textures/sand.png", 0.833, 0.744, 0.544};
constexpr Picture kConcretePicture{"textures/concrete.png", 0.668, 0.662, 0.642};
constexpr Picture kWoodPicture{"textures/wood.png", 0.568, 0.388, 0.203};
constexpr Picture kMetalPicture{"textures/metal.png", 0.695, 0.716, 0.738};
// Carries the same means as the road picture, so a road colour gets the same tint with either one.
// Prop uses it for shadow blobs that lie on the deck.
constexpr Picture kAsphaltPicture{"textures/asphalt.png", 0.299, 0.302, 0.310};

// A field override for a part of a prefab instance.
Json Override(const std::string& path, const std::string& type, const std::string& field,
              Json value) {
    // The field name becomes a key of its own beside "path" and "type": Recolour("Trunk", c) gives
    // path "Trunk", type "MeshRenderer" and color c. A field called "path" or "type" would clash
    // with those two keys.
    return {{"path", path}, {"type", type}, {field, std::move(value)}};
}
Json Recolour(const std::string& path, const std::string& color) {
    return Override(path, "MeshRenderer", "color", color);
}

// The picture a ground of this colour is painted with: grass for green, sand for warm,
// concrete for grey.
const Picture& GroundPicture(const std::string& hex) {
    // The colour must be '#' and six hex digits. substr(1) drops the '#', stoul throws when no hex
    // digit follows, and two extra alpha digits would shift the channels out of place.
    unsigned v = std::stoul(hex.substr(1), nullptr, 16);
    double r = (v >> 16 & 255) / 255.0, g = (v >> 8 & 255) / 255.0, b = (v & 255) / 255.0;
    // Both comparisons are strict, so a grey with equal channels falls through to concrete.
    // "#5d8a4a" has green 138 over 93 and 74 and takes grass.
    if (g > r && g > b) return kGrassPicture;
    // Red has to lead blue by more than a tenth, which keeps faintly warm greys on concrete.
    // "#a89a82" has 0.659 against 0.510 and becomes sand; "#8f9aa3" has more blue than red and
    // stays concrete.
    if (r > b + 0.1) return kSandPicture;
    return kConcretePicture;
}

// The tint that brings `picture`'s mean colour to `hex`.
std::string Tint(const std::string& hex, const Picture& picture) {
    // Works channel by channel: the wanted value divided by the picture's mean. For "#3a3c41" on
    // the road picture, 58 / 0.299, 60 / 0.302 and 65 / 0.310 round to 194, 199 and 210, so the
    // tint is "#c2c7d2".
    unsigned col = std::stoul(hex.substr(1), nullptr, 16);
    auto tint = [](unsigned byte, double mean) {
        // A tint can only darken, so a channel wanted brighter than the picture's mean stops at
        // 255 and comes out darker than asked. White on any of these pictures therefore gives
        // "#ffffff", the picture in its own colours.
        return static_cast<unsigned>(std::lround(std::min(1.0, byte / 255.0 / mean) * 255));
    };
    return fmt::format("#{:02x}{:02x}{:02x}", tint(col >> 16 & 255, picture.r),
                       tint(col >> 8 & 255, picture.g), tint(col & 255, picture.b));
}

// Paints a shape's mesh with `picture`, repeated (u, v) times a face, tinted to `hex`.
void Paint(Json& shape, const Picture& picture, double u, double v) {
    // Changes the shape in place and passes over components that are not renderers, so colliders
    // may already be attached. The renderer needs its "color" set beforehand, because the tint is
    // worked out from it.
    for (Json& c : shape["components"]) {
        if (c["type"] != "MeshRenderer") continue;
        // The wanted colour is replaced by the tint, so a shape may be painted once only: a second
        // call would take the tint for the wanted colour.
        c["color"] = Tint(c["color"].get<std::string>(), picture);
        c["texture"] = picture.file;
        if (u != 1 || v != 1) c["tiling"] = Json::array({u, v});
    }
}

// A thin trigger from the water's surface down to the death zone: whatever falls in
// throws spray up from the surface there, before the death zone takes the vehicle away.
Json WaterSurface(Vec3 centre, Vec3 size, double surface) {
    // The box is 1 m high with its top at the surface. With the water at -6 it spans -7 to -6, and
    // the death zone that World builds has its top at -7, so the two meet without overlapping.
    Json zone =
        Object("Water Surface", {centre.x, surface - 0.5, centre.z}, {}, {size.x, 1, size.z});
    Add(zone, TriggerBox());
    Json splash = Component("WaterSplash");
    // A path from the scene's root. It has to match the name of this object and of the "Splash"
    // child added below.
    splash["spray"] = "Water Surface/Splash";
    splash["surfaceHeight"] = surface;
    splash["speed"] = 7;
    Add(zone, splash);
    Json spray = Component("ParticleSystem");
    spray["maxParticles"] = 80;
    spray["lifetime"] = 1.1;
    spray["startSize"] = 0.8;
    spray["endSize"] = 2.2;
    spray["color"] = "#eef6ffc0";
    spray["spread"] = 3;
    spray["gravity"] = Json::array({0, -9.8, 0});
    spray["drag"] = 0.4;
    // Child hands back a reference to the child as stored in the zone, so the particle system
    // lands inside the zone and not on a temporary copy.
    Add(Child(zone, Object("Splash")), spray);
    return zone;
}

constexpr double kPi = std::numbers::pi;
double Rad(double deg) {
    return deg * kPi / 180.0;
}
double Deg(double rad) {
    return rad * 180.0 / kPi;
}
double Flat(Vec3 a, Vec3 b) {
    // Height is left out on purpose for the clearance tests: a spot under a bridge counts as being
    // on the road.
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The same pseudo-random numbers on every machine: the level's props do not move between
// runs of the tool.
struct Dice {
    uint64_t state;
    explicit Dice(const std::string& seed) : state(0x9e3779b97f4a7c15ull) {
        // Folds the seed text into the state byte by byte, so a different name gives a different
        // sequence. The cast to uint8_t makes bytes above 127 count the same whether the
        // platform's char is signed or not.
        for (char c : seed)
            state = (state ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    }
    double Next() {  // 0 <= x < 1
        // The splitmix64 step: the state moves on by a fixed odd constant and the shifts and
        // multiplications scramble a copy of it. Overflow wraps, which is well defined for
        // unsigned integers and gives the same result on each platform.
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd.
        // The largest result stays below 1, which PlaceIslands relies on when it turns a draw into
        // an index.
        return static_cast<double>(z >> 11) / 9007199254740992.0;
    }
    // Takes exactly one draw. As the props share one sequence, adding, removing or reordering a
    // call changes the numbers that later calls get.
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }
};

// How a piece rises over its length: 0 at its start, 1 at its end.
enum class Profile { Smooth, Ramp, Linear };
double Rise(Profile p, double t) {
    // Smooth is level at both ends and passes 0.146 at a quarter of the way and 0.5 at the middle,
    // so it joins flat pieces without a kink. Ramp starts level and is steepest at its end, for a
    // take-off. Linear has a kink at both ends if its neighbours are flat.
    switch (p) {
        case Profile::Smooth:
            return (1 - std::cos(kPi * t)) / 2;
        case Profile::Ramp:
            return t * t;
        case Profile::Linear:
            return t;
    }
    return t;
}

struct Style {
    bool rails = false;
    bool bridge = false;
    bool tunnel = false;
    // The tile's colour as "#rrggbb"; Tile turns it into a tint of the road picture.
    std::string road;
};

const char* kCheckpointColor = "#2e9e5b";
const char* kFinishColor = "#d93b3b";

// The level being built.
class Level {
  public:
    Level(std::string name, const Json& d, std::vector<GeneratedFile>* extra)
        : name_(std::move(name)),
          d_(d),
          theme_(ThemeNamed(d.value("theme", "meadow"))),
          extra_(extra),
          dice_(name_) {
        vehicle_ = d.value("vehicle", "car");
        if (vehicle_ != "car" && vehicle_ != "motorbike")
            throw DescriptionError(name_ + ": \"vehicle\" is \"" + vehicle_ +
                                   "\", not car or motorbike");
        lane_ = d.value("width", 12.0);
        deck_ = lane_ + 2;
        world_ = d.value("world", "land");
        waterLevel_ = d.value("waterLevel", -6.0);
        groundLevel_ =
            world_ == "land" ? d.value("groundLevel", -0.25) : d.value("groundLevel", -40.0);
        Json start = d.value("start", Json::object());
        if (start.contains("position")) {
            const Json& s = start["position"];
            pose_.p = {s[0], s[1], s[2]};
        }
        pose_.yaw = start.value("yaw", 0.0);
        line_.push_back({pose_, 0, false});
        track_ = Object("Track");
        supports_ = Object("Supports");
        zones_ = Object("Checkpoints");
        scenery_ = Object("Scenery");
        lamps_ = Object("Lamps");
        pickups_ = Object("Pickups");
        hazards_ = Object("Hazards");
        props_ = Object("Props");
        gates_ = Object("Gates");
        spawns_ = Object("Spawns");
    }

    // Must run once, before Build, which reads the line and the groups filled here. at() throws
    // when the description has no "track".
    void Walk() {
        for (const Json& piece : d_.at("track"))
            Piece(piece);
        // Comes after the last piece, since an island has to be clear of the whole road and not
        // just of the part walked so far.
        PlaceIslands();
    }
    const std::vector<LinePoint>& line() const { return line_; }
    Json Build();

  private:
    // ----- the road
    void Piece(const Json& p);
    void Advance(double length, double turn, double rise, Profile profile, const Style& style);
    void Tile(const Pose& a, const Pose& b, double turnStep, const Style& style);
    void Marker(const Json& p);
    Json Arch(const std::string& name, const std::string& label, const char* color);

    // ----- around it
    void PlaceIslands();
    void World(Json& objects);
    void Props();
    void Trees(const Json& t);
    void Buildings(const Json& b);
    void Lamps(double every);
    void Barriers();
    Json Tree(const std::string& name, Vec3 at, double size);
    // A prop of the kit standing at `at`, its shadow blob painted like what it stands on.
    Json Prop(const std::string& name, const char* prefab, Vec3 at, double yaw, Vec3 scale,
              bool onRoad);
    void Shore(Json& objects, const Json& island, int n);
    bool ClearOfRoad(Vec3 at, double margin) const;
    bool OnLand(Vec3 at) const;
    double GroundAt(Vec3 at) const;

    // ----- the player, the camera, the HUD and the rules
    // Where the vehicle starts: "carAt" metres along the road (10 by default, so the road
    // runs on behind it).
    Pose StartPose() const {
        double at = d_.value("carAt", 10.0);
        for (const LinePoint& lp : line_)
            if (lp.distance >= at) return lp.pose;
        return line_.back().pose;
    }
    // The player's vehicle: the pedal car, or the motorbike (`"vehicle": "motorbike"`).
    bool Bike() const { return vehicle_ == "motorbike"; }
    // The vehicle's object, as the scene's other objects name it.
    std::string Player() const { return Bike() ? "Bike" : "Car"; }
    void Vehicle(Json& objects);
    void Camera(Json& objects);
    double TightestBend() const;  // radius (m) of the tightest curve of 30 degrees or more
    void Hud(Json& objects);
    void GoalHint(Json& hud, const Json& rules) const;
    void Rules(Json& objects);
    void Rival(Json& objects, const Json& r);
    std::vector<std::string> TimeOutObjects() const;

    std::string name_;
    const Json& d_;
    const Theme& theme_;
    std::vector<GeneratedFile>* extra_;
    Dice dice_;
    double lane_, deck_;
    std::string world_, vehicle_;
    double waterLevel_, groundLevel_;
    // The walking position: where the next piece starts and where a marker is placed. Build later
    // sets it back to the start pose for the car.
    Pose pose_;
    std::vector<LinePoint> line_;
    // The speed limits of the piece being walked, copied into the line points it adds.
    double minSpeed_ = 0, maxSpeed_ = 1e9;
    int tiles_ = 0, checkpoints_ = 0, pickupCount_ = 0, hazardCount_ = 0;
    int lampCount_ = 0, treeCount_ = 0, coneCount_ = 0, bellCount_ = 0, spawnCount_ = 0,
        bumpCount_ = 0;
    Json track_, supports_, zones_, scenery_, lamps_, pickups_, hazards_, props_, gates_, spawns_;
    // Stays null until a startGate piece is met, which is how Build and Rules know whether there
    // is one. It is kept out of gates_ so that its path is plain "Start Gate".
    Json startGate_;
    // Objects with "at" as [x, z], and optional "radius" (20 by default), "height" and "tree".
    Json islands_;
    std::vector<std::string> finishComponents_;
    bool hasGoal_ = false;
    Pose finish_;
    Json finishArch_;
};

// ------------------------------------------------------------------ the road

void Level::Piece(const Json& p) {
    Json drive = p.value("drive", Json::object());
    // Set afresh for each piece, so limits given on one piece do not carry over to the next.
    // Without "drive" the range is 0 to 1e9, in effect no limit.
    minSpeed_ = drive.value("min", 0.0);
    maxSpeed_ = drive.value("max", 1e9);
    Style style;
    style.rails = p.value("rails", false);
    style.bridge = p.value("bridge", false);
    style.tunnel = p.value("tunnel", false);
    // Bridges and tunnels get rails whatever "rails" says; an explicit false does not take them
    // away.
    style.rails = style.rails || style.bridge || style.tunnel;
    style.road = p.value("road", theme_.road);
    double rise = p.value("rise", 0.0);
    // Any other word than "linear" gives the smooth profile. A ramp piece ignores this value and
    // uses its own.
    Profile profile = p.value("profile", "smooth") == "linear" ? Profile::Linear : Profile::Smooth;
    // The first key found decides what the piece is, so a piece with both "straight" and a marker
    // key is walked as a straight and the marker is not placed.
    if (p.contains("straight")) {
        Advance(p["straight"], 0, rise, profile, style);
    } else if (p.contains("curve")) {
        double angle = p["curve"];
        double radius = p.value("radius", 40.0);
        // Arc length is radius times angle in radians: 90 degrees at 40 m is about 62.8 m. The
        // sign of the angle stays in the turn, and positive bends to the right.
        Advance(radius * Rad(std::abs(angle)), angle, rise, profile, style);
    } else if (p.contains("ramp")) {
        Advance(p["ramp"], 0, rise, Profile::Ramp, style);
    } else if (p.contains("gap")) {
        double length = p["gap"];
        Pose from = pose_;
        // A gap lays no tiles. The walk goes straight on at the same heading and comes down by
        // "drop", so the next piece starts at the landing; a negative drop makes the landing
        // higher.
        pose_.p = pose_.p + Forward(pose_.yaw) * length;
        pose_.p.y -= p.value("drop", 0.0);
        // Four points bridge the gap in a straight line, so followers of the line see no jump in
        // position. They are flagged as gap points, which keeps trees, buildings, lamps and
        // barriers from being set beside them.
        for (int i = 1; i <= 4; ++i) {
            double t = i / 4.0;
            LinePoint lp{{from.p + (pose_.p - from.p) * t, pose_.yaw},
                         line_.back().distance + length / 4,
                         true,
                         minSpeed_,
                         maxSpeed_};
            line_.push_back(lp);
        }
    } else {
        Marker(p);
    }
}

// Walks `length` metres along the ground, turning by `turn` degrees and rising by `rise`
// metres, in steps short enough that the tiles follow the bend and the slope.
void Level::Advance(double length, double turn, double rise, Profile profile, const Style& style) {
    // Level stretches can use tiles up to 20 m long; where the road rises, 8 m keeps the flat
    // tiles close to the height curve.
    double maxStep = rise == 0 ? 20 : 8;
    // The strictest of the limits wins, with at least one step. A 90 degree bend at 40 m needs 4
    // steps by length but 15 by angle, so it gets 15 tiles of 6 degrees and about 4.19 m of arc.
    int steps = std::max({1, static_cast<int>(std::ceil(length / maxStep)),
                          static_cast<int>(std::ceil(std::abs(turn) / 6))});
    double turnStep = turn / steps;
    // Heights are measured from the start of the piece and not added step by step, so rounding
    // does not build up and the last step, where Rise gives 1, ends at y0 + rise.
    double y0 = pose_.p.y;
    for (int i = 0; i < steps; ++i) {
        Pose a = pose_;
        // The chord of an arc points along the heading halfway through the turn. Using the heading
        // at the start would make the bend drift off its radius.
        double mid = pose_.yaw + turnStep / 2;
        double arc = length / steps;
        // The chord is 2R sin(half the step), with R found back from arc length over angle: for 6
        // degrees at 40 m it is 4.187 m against 4.189 m of arc. A straight step takes the arc
        // itself, as the formula would divide by zero.
        double chord = turnStep == 0 ? arc
                                     : 2 * (arc / Rad(std::abs(turnStep))) *
                                           std::sin(Rad(std::abs(turnStep)) / 2);
        pose_.p = pose_.p + Forward(mid) * chord;
        pose_.p.y = y0 + rise * Rise(profile, (i + 1.0) / steps);
        pose_.yaw += turnStep;
        // Needs the pose before and after the step, so it comes after pose_ has been moved and
        // turned.
        Tile(a, pose_, turnStep, style);
        // Centre-line points every two metres or so.
        int sub = std::max(1, static_cast<int>(std::round(chord / 2)));
        // Starts at 1 because the point at the start of the step is already the last one in the
        // line; starting at 0 would double it.
        for (int k = 1; k <= sub; ++k) {
            double t = static_cast<double>(k) / sub;
            Vec3 at = a.p + (pose_.p - a.p) * t;
            // Points lie on the straight chord, the same line the tile follows, while the yaw
            // turns evenly across the step. Distance adds the horizontal chord, so climbing does
            // not lengthen it.
            line_.push_back({{at, a.yaw + turnStep * t},
                             line_.back().distance + chord / sub,
                             false,
                             minSpeed_,
                             maxSpeed_});
        }
    }
}

void Level::Tile(const Pose& a, const Pose& b, double turnStep, const Style& style) {
    const double thickness = 1;
    double h = Flat(a.p, b.p);
    double dy = b.p.y - a.p.y;
    double pitch = -Deg(std::atan2(dy, h));
    double yaw = a.yaw + turnStep / 2;
    // Long enough to close the outer edge of a bend and overlap its neighbours.
    double length = std::hypot(h, dy) + deck_ * std::tan(Rad(std::abs(turnStep)) / 2) + 1.2;
    double p = Rad(pitch), y = Rad(yaw);
    Vec3 up{std::sin(p) * std::sin(y), std::cos(p), std::sin(p) * std::cos(y)};
    Vec3 centre = (a.p + b.p) * 0.5 - up * (thickness / 2);

    Json tile = Shape(fmt::format("Tile {:03}", tiles_++), "box", centre, {pitch, yaw, 0},
                      {deck_, thickness, length}, style.road);
    Paint(tile, kRoadPicture, std::max(1.0, std::round(length / 20)), 1);
    tile["layer"] = "Track";
    Add(tile, Component("BoxCollider"));
    // Children live in the tile's scaled frame: x across the deck (-0.5..0.5), y in metres.
    double kerbX = lane_ / deck_ / 2;
    for (int side : {-1, 1}) {
        // Red (or the theme's colour) and white blocks, about two metres each. A kerb runs
        // only along its own stretch of this tile (shorter inside a bend, longer outside),
        // not over the overlap with the next tile, and ends on a whole block, so the blocks
        // of one tile go on where the last one's stop; neighbours sit a few millimetres
        // apart in height where their corners still meet, so they never flicker.
        const double along = std::max(0.5, std::hypot(h, dy) - Rad(turnStep) * side * (lane_ / 2));
        const double height = 0.51 + (tiles_ % 2) * 0.004;
        Json kerb = Shape(side < 0 ? "Kerb L" : "Kerb R", "box", {side * kerbX, height, 0}, {},
                          {0.5 / deck_, 0.02, along / length}, "#ffffff");
        Paint(kerb, kKerbPicture, std::max(1.0, std::round(along / 4)), 1);
        Child(tile, kerb);
    }
    Child(tile, Shape("Stripe", "box", {0, 0.51, 0}, {}, {0.2 / deck_, 0.02, 0.4}, "#f0e68c"));
    if (style.rails) {
        for (int side : {-1, 1}) {
            Json rail =
                Shape(side < 0 ? "Rail L" : "Rail R", "box", {side * (0.5 - 0.15 / deck_), 0.95, 0},
                      {}, {0.3 / deck_, 0.9, 1}, "#c8ccd4");
            Add(rail, Component("BoxCollider"));
            Child(tile, rail);
        }
    }
    if (style.tunnel) {
        // Walls and a roof, on the layer that pulls the follow camera in.
        for (int side : {-1, 1}) {
            Json wall =
                Shape(side < 0 ? "Wall L" : "Wall R", "box", {side * (0.5 + 0.5 / deck_), 3.5, 0},
                      {}, {1 / deck_, 6, 1}, theme_.rock);
            wall["layer"] = "Default";
            Add(wall, Component("BoxCollider"));
            Child(tile, wall);
        }
        Json roof = Shape("Roof", "box", {0, 7, 0}, {}, {1 + 2 / deck_, 1, 1}, theme_.rock);
        roof["layer"] = "Default";
        Add(roof, Component("BoxCollider"));
        Child(tile, roof);
    }
    track_["children"].push_back(tile);

    // Under a bridge, piers down to the water's floor or the ground; elsewhere an
    // embankment where the road runs above the ground.
    double base = world_ == "water" ? waterLevel_ - 6 : groundLevel_;
    double bottom = centre.y - thickness / 2;
    if (style.bridge && bottom - base > 1) {
        double height = bottom - base;
        for (int side : {-1, 1}) {
            Vec3 at = centre + Right(yaw) * (side * (deck_ / 2 - 1));
            supports_["children"].push_back(
                Shape(fmt::format("Pier {:03}{}", tiles_ - 1, side < 0 ? "L" : "R"), "cylinder",
                      {at.x, base + height / 2, at.z}, {}, {1.2, height, 1.2}, "#9a9ea6"));
        }
    } else if (world_ == "void") {
        // The road runs along a ridge of rock that rises from the canyon floor.
        double height = bottom - groundLevel_ + 0.2;
        supports_["children"].push_back(Shape(fmt::format("Ridge {:03}", tiles_ - 1), "box",
                                              {centre.x, groundLevel_ + height / 2 - 0.2, centre.z},
                                              {0, yaw, 0}, {deck_ + 6, height, std::hypot(h, dy)},
                                              theme_.rock));
    } else if (world_ == "land" && bottom - groundLevel_ > 0.3) {
        double height = bottom - groundLevel_ + 0.2;
        supports_["children"].push_back(Shape(fmt::format("Bank {:03}", tiles_ - 1), "box",
                                              {centre.x, groundLevel_ + height / 2 - 0.2, centre.z},
                                              {0, yaw, 0}, {deck_ + 2, height, std::hypot(h, dy)},
                                              theme_.ground));
    }
}

// Stands at the current walking pose and faces along the road. It is returned by value so that the
// caller can add the tag, trigger and components before storing it.
Json Level::Arch(const std::string& name, const std::string& label, const char* color) {
    Json arch = Object(name, pose_.p, {0, pose_.yaw, 0});
    // The posts stand on the road's shoulders, outside the kerbs: on the deck wherever it
    // runs (over water too), and clear of the lane.
    double half = deck_ / 2 - 0.4;
    auto part = [&](const char* partName, const char* model, Vec3 at, Vec3 scale) {
        Json o = Object(partName, at, {}, scale);
        Json r = Component("MeshRenderer");
        r["model"] = model;
        r["color"] = Tint(color, kMetalPicture);
        r["texture"] = kMetalPicture.file;
        Add(o, r);
        return o;
    };
    Child(arch, part("Post L", kArchPostModel, {-half, 0, 0}, {1, 1, 1}));
    Child(arch, part("Post R", kArchPostModel, {half, 0, 0}, {1, 1, 1}));
    // For a 14 m deck the posts are at 6.6 m on either side and the beam is scaled to 14, the full
    // width of the deck, so it reaches past both posts.
    Child(arch, part("Banner", kArchBeamModel, {0, 5.2, 0}, {2 * half + 0.8, 1, 1}));
    // A little toward -z, the side the driver comes from, so the text is in front of the banner
    // and not inside it.
    Json& text = Child(arch, Object("Label", {0, 5.2, -0.2}));
    Json tm = Component("TextMesh");
    tm["text"] = label;
    tm["characterSize"] = 1.1;
    tm["color"] = "#ffffff";
    Add(text, tm);
    return arch;
}

// Trigger volume of an arch: the width of the deck, 4 m high, 2 m deep.
Json ZoneCollider(double width) {
    // The box is centred 2 m up, so it starts at the road surface and does not reach below it.
    return TriggerBox({0, 2, 0}, {width, 4, 2});
}

// Puts something at the current pose without moving it, so several markers in a row share one
// spot. The first key that matches decides the kind.
void Level::Marker(const Json& p) {
    if (p.contains("checkpoint")) {
        Json arch =
            Arch(fmt::format("Checkpoint {}", ++checkpoints_), "CHECKPOINT", kCheckpointColor);
        arch["tag"] = "checkpoint";
        Add(arch, ZoneCollider(deck_));
        zones_["children"].push_back(arch);
    } else if (p.contains("finish")) {
        // "goal" (the goal rule on the vehicle), or the end-zone components named.
        finish_ = pose_;
        std::string kind = p["finish"];
        Json arch = Arch("Goal", "FINISH", kFinishColor);
        // With "goal" the arch is only tagged. Any other value is itself the name of a component
        // type, and it is added last, after those listed in "components".
        if (kind == "goal") {
            arch["tag"] = "goal";
            hasGoal_ = true;
        }
        Add(arch, ZoneCollider(deck_));
        for (const Json& c : p.value("components", Json::array()))
            Add(arch, Component(c.get<std::string>()));
        if (kind != "goal") Add(arch, Component(kind));
        // Held apart from the checkpoints so that Build can place it at the root of the scene. A
        // second finish piece replaces the first.
        finishArch_ = arch;
    } else if (p.contains("pickup")) {
        double side = p.value("side", 0.0);
        // "side" from -1 to 1 moves the pickup across the road by up to a third of the lane: with
        // 12 m, 1 is 4 m to the right. It floats 1.2 m above the road.
        Vec3 at = pose_.p + Right(pose_.yaw) * (side * lane_ / 3) + Vec3{0, 1.2, 0};
        Json pk = Object(fmt::format("Pickup {}", ++pickupCount_), at);
        Json trigger = Component("SphereCollider");
        trigger["isTrigger"] = true;
        trigger["radius"] = 1.4;
        Add(pk, trigger);
        Add(pk, Component(p["pickup"].get<std::string>()));
        Child(pk, Shape("Cross H", "box", {}, {0, 45, 0}, {1.4, 0.45, 0.45}, "#2fbf4a"));
        Child(pk, Shape("Cross V", "box", {}, {0, 45, 0}, {0.45, 1.4, 0.45}, "#2fbf4a"));
        pickups_["children"].push_back(pk);
    } else if (p.contains("rockfall")) {
        // A rock on a ledge beside the road falls across it once the player passes the
        // trigger `ahead` metres before it; it is tagged "End" for the vehicle's LLB sensor.
        const Json& r = p["rockfall"];
        // The number ties the trigger to its rock: the path "Hazards/Rockfall n" given to the
        // trigger must match the anchor's name below.
        int n = ++hazardCount_;
        double side = r.value("side", 1.0);
        std::string anim = r.value("anim", "Anim");
        Json zone = Object(fmt::format("Rockfall Trigger {}", n), pose_.p, {0, pose_.yaw, 0});
        Add(zone, ZoneCollider(deck_));
        Json animate = Component(anim);
        animate["myAnimation"] = fmt::format("Hazards/Rockfall {}", n);
        Add(zone, animate);
        hazards_["children"].push_back(zone);
        Pose land = pose_;
        // Measured straight ahead along the heading at the trigger, at the same height. It does
        // not follow a bend or slope, so the piece fits a straight, level stretch.
        land.p = land.p + Forward(land.yaw) * r.value("ahead", 30.0);
        // For the left side the anchor is turned half round, so the rock and cliff, always on its
        // +x side, and the animation played there serve both sides unchanged.
        Json anchor =
            Object(fmt::format("Rockfall {}", n), land.p, {0, land.yaw + (side < 0 ? 180 : 0), 0});
        Json animator = Component("Animator");
        animator["controller"] = "animations/rockfall.json";
        Add(anchor, animator);
        // Starts on the ledge: the cliff's top is at 7.5 m and the stone, 2.8 m high and centred
        // at 9, has its lowest point near 7.6. The kinematic body lets the animation move it
        // rather than physics.
        Json rock = Object("Rock", {deck_ / 2 + 4, 9, 0});
        rock["tag"] = "End";
        Json body = Component("Rigidbody");
        body["isKinematic"] = true;
        Add(rock, body);
        Json col = Component("SphereCollider");
        col["radius"] = 1.6;
        Add(rock, col);
        Child(rock, Shape("Stone", "sphere", {}, {20, 30, 0}, {3.2, 2.8, 3.0}, theme_.rock));
        Child(anchor, rock);
        Child(anchor,
              Shape("Cliff", "box", {deck_ / 2 + 5.5, 3.5, 0}, {}, {6, 8, 10}, theme_.rock));
        hazards_["children"].push_back(anchor);
    } else if (p.contains("cones")) {
        // A row of cones across the road: each plays its knock and goes when driven through.
        int n = p["cones"];
        std::string type = p.value("sound", "TireTriggerSoundDestroy1");
        for (int i = 0; i < n; ++i) {
            // Spreads the row evenly over the lane less a metre at each side. Five cones on a 12 m
            // lane stand at -5, -2.5, 0, 2.5 and 5. With one cone the max avoids 0 / 0 and it
            // stands in the middle.
            double x = (i - (n - 1) / 2.0) * (lane_ - 2) / std::max(1, n - 1);
            Json cone = Object(fmt::format("Cone {:02}", ++coneCount_),
                               pose_.p + Right(pose_.yaw) * x, {0, pose_.yaw, 0});
            Add(cone, TriggerBox({0, 0.5, 0}, {0.9, 1, 0.9}));
            Json source = Component("AudioSource");
            source["clip"] = "audio/knock.wav";
            // Silent when the scene starts; the sound waits until the trigger's component plays
            // it.
            source["playOnAwake"] = false;
            Add(cone, source);
            Add(cone, Component(type));
            Child(cone, Shape("Body", "cylinder", {0, 0.4, 0}, {}, {0.5, 0.8, 0.5}, "#ff7a1a"));
            Child(cone, Shape("Band", "cylinder", {0, 0.5, 0}, {}, {0.42, 0.12, 0.42}, "#f4f4f4"));
            Child(cone, Shape("Foot", "box", {0, 0.03, 0}, {}, {0.7, 0.06, 0.7}, "#ff7a1a"));
            props_["children"].push_back(cone);
        }
    } else if (p.contains("bell")) {
        // An arch with a bell that rings when the vehicle's bumper (tagged "Hit") passes.
        Json arch = Arch(fmt::format("Bell {}", ++bellCount_), "RING!", "#d0a020");
        Add(arch, ZoneCollider(deck_));
        Json source = Component("AudioSource");
        source["clip"] = "audio/chime.wav";
        source["playOnAwake"] = false;
        Add(arch, source);
        Add(arch, Component(p["bell"].get<std::string>()));
        Child(arch, Shape("Bell", "cylinder", {0, 4.3, 0}, {}, {0.8, 0.9, 0.8}, "#f0c030"));
        props_["children"].push_back(arch);
    } else if (p.contains("pad")) {
        // A pressure pad that opens a gate further on (the gate's animator starts on the
        // first touch); it pulses to be seen.
        std::string gate = p["pad"];
        Json pad = Object(gate + " Pad", pose_.p, {0, pose_.yaw, 0});
        Add(pad, ZoneCollider(lane_));
        Json animate = Component(p.value("anim", "Anim"));
        // The gate is found by name alone, so a "gate" piece with exactly this name has to be in
        // the track. The order of the two pieces does not matter, as paths are plain text here.
        animate["myAnimation"] = "Gates/" + gate;
        Add(pad, animate);
        Json& plate =
            Child(pad, Shape("Plate", "box", {0, 0.05, 0}, {}, {lane_ - 2, 0.1, 3}, "#30c0f0"));
        Json pulse = Component("Animation");
        pulse["clips"] = "animations/button.json";
        pulse["clip"] = "Button";
        Add(plate, pulse);
        Json rewind = Component("time");
        // Names this pad's own plate through the Props group. It follows from the pad's name above
        // and must change with it.
        rewind["anim"] = "Props/" + gate + " Pad/Plate";
        Add(pad, rewind);
        props_["children"].push_back(pad);
    } else if (p.contains("gate")) {
        Json gate = Object(p["gate"].get<std::string>(), pose_.p, {0, pose_.yaw, 0});
        Json animator = Component("Animator");
        animator["controller"] = "animations/gate.json";
        Add(gate, animator);
        Json arm = Object("Arm", {0, 1.2, 0});
        Json box = Component("BoxCollider");
        box["size"] = Arr({deck_, 0.5, 0.5});
        Add(arm, box);
        // Seven stripes side by side fill the deck: at 14 m each is 2 m wide, centred from -6 to
        // 6. The even ones are red, so both ends of the arm are red.
        for (int i = 0; i < 7; ++i)
            Child(arm, Shape(fmt::format("Stripe {}", i), "box", {(i - 3) * deck_ / 7, 0, 0}, {},
                             {deck_ / 7, 0.5, 0.5}, i % 2 == 0 ? "#d93b3b" : "#f4f4f4"));
        Child(gate, arm);
        Child(gate, Shape("Post", "box", {-deck_ / 2 - 0.4, 1, 0}, {}, {0.6, 2, 0.6}, "#4a4d55"));
        gates_["children"].push_back(gate);
    } else if (p.contains("bump")) {
        // A speed bump: driving over it raises the flag beside the road (AnimB: a solid
        // touch by the player).
        int n = ++bumpCount_;
        // Raised by half its 0.12 m height, so its lower face rests on the road.
        Json bump = Shape(fmt::format("Bump {}", n), "box", pose_.p + Vec3{0, 0.06, 0},
                          {0, pose_.yaw, 0}, {lane_, 0.12, 1.2}, "#f0c030");
        Add(bump, Component("BoxCollider"));
        Json animate = Component("AnimB");
        animate["myAnimation"] = fmt::format("Props/Flag {}", n);
        Add(bump, animate);
        props_["children"].push_back(bump);
        // Has the bump's number in its name, since the bump looks for "Props/Flag n". It stands
        // 1.5 m off the right edge of the deck.
        Json flag = Object(fmt::format("Flag {}", n),
                           pose_.p + Right(pose_.yaw) * (deck_ / 2 + 1.5), {0, pose_.yaw, 0});
        Json animator = Component("Animator");
        animator["controller"] = "animations/flag.json";
        Add(flag, animator);
        Child(flag, Shape("Pole", "cylinder", {0, 3, 0}, {}, {0.15, 6, 0.15}, "#c8ccd4"));
        Child(flag, Shape("Cloth", "box", {0.8, 0.6, 0}, {}, {1.6, 1, 0.05},
                          p.value("color", "#2fbf4a")));
        props_["children"].push_back(flag);
    } else if (p.contains("spawn")) {
        // Counting it here also makes Vehicle add SpawnOnStart. The 0.6 m lift is the same as the
        // car's own at the start.
        Json spawn = Object(fmt::format("Spawn {:02}", ++spawnCount_), pose_.p + Vec3{0, 0.6, 0},
                            {0, pose_.yaw, 0});
        spawn["tag"] = "Spawn";
        spawns_["children"].push_back(spawn);
    } else if (p.contains("startGate")) {
        // A barrier on the road that goes 3 s after the start (DGOOT3).
        Json gate = Object("Start Gate", pose_.p, {0, pose_.yaw, 0});
        Json arm = Shape("Barrier", "box", {0, 0.6, 0}, {}, {deck_, 1.2, 0.6}, "#f0c030");
        Add(arm, Component("BoxCollider"));
        Child(gate, arm);
        // Kept for Build to put at the root, where the timer made in Rules looks for "Start Gate".
        // A later startGate piece takes the place of an earlier one.
        startGate_ = gate;
    } else {
        // An unknown piece stops the whole level instead of being skipped, and the message carries
        // the piece itself so it can be found in the description.
        throw DescriptionError(
            name_ +
            ": a track piece is none of straight, curve, ramp, gap, checkpoint, "
            "finish, pickup, rockfall, cones, bell, pad, gate, spawn, startGate: " +
            p.dump());
    }
}

// ------------------------------------------------------------------ around the road

bool Level::ClearOfRoad(Vec3 at, double margin) const {
    // Checks the whole line, gap points included, so that a prop beside one stretch does not end
    // up on another that winds back. With a 14 m deck and a margin of 2.5, anything nearer than
    // 9.5 m to a point is refused.
    for (const LinePoint& lp : line_)
        if (Flat(lp.pose.p, at) < deck_ / 2 + margin) return false;
    return true;
}

bool Level::OnLand(Vec3 at) const {
    if (world_ == "land") return true;
    for (const Json& i : islands_) {
        double r = i.value("radius", 20.0);
        // Asks for 2 m inside the rim, so what is placed does not stand on the island's very edge.
        // GroundAt uses the full radius, so a spot that passes here also gets the island's height
        // there.
        if (std::hypot(at.x - i["at"][0].get<double>(), at.z - i["at"][1].get<double>()) < r - 2)
            return true;
    }
    return false;
}

// Off the islands it gives the floor level even in water, so callers that need firm ground ask
// OnLand as well. Where islands overlap, the first in the list decides.
double Level::GroundAt(Vec3 at) const {
    if (world_ == "land") return groundLevel_;
    for (const Json& i : islands_) {
        double r = i.value("radius", 20.0);
        if (std::hypot(at.x - i["at"][0].get<double>(), at.z - i["at"][1].get<double>()) < r)
            return i.value("height", world_ == "water" ? waterLevel_ + 1.5 : 0.0);
    }
    return groundLevel_;
}

// "islands": {"count": n} puts n islands beside the road, clear of it, each with a tree.
void Level::PlaceIslands() {
    Json spec = d_.value("islands", Json::array());
    // A list is taken as written, without a check against the road. Only the object form goes on
    // to pick places itself.
    if (!spec.is_object()) {
        islands_ = spec;
        return;
    }
    islands_ = Json::array();
    int count = spec.value("count", 6);
    // A sequence of its own, so the number of tries made here does not shift the draws from dice_
    // that trees and buildings use.
    Dice dice(name_ + " islands");
    // i counts islands kept and tries counts attempts. The limit of 200 ends the search where the
    // road leaves too little room, and the level then has fewer islands than asked for.
    for (int i = 0, tries = 0; i < count && tries < 200; ++tries) {
        const LinePoint& lp =
            line_[static_cast<size_t>(dice.Next() * static_cast<double>(line_.size()))];
        double r = dice.Range(6, 12);
        double side = dice.Next() < 0.5 ? -1 : 1;
        // The centre lies the island's radius plus 6 to 40 m beyond the deck's edge, so it is
        // clear of this point. The test that follows is for the rest of the road.
        Vec3 at = lp.pose.p + Right(lp.pose.yaw) * (side * (deck_ / 2 + r + dice.Range(6, 40)));
        if (!ClearOfRoad(at, r + 3)) continue;
        islands_.push_back({{"at", Json::array({Round(at.x), Round(at.z)})},
                            {"radius", Round(r)},
                            {"tree", true}});
        ++i;
    }
}

void Level::World(Json& objects) {
    double minX = 1e9, maxX = -1e9, minZ = 1e9, maxZ = -1e9;
    for (const LinePoint& lp : line_) {
        minX = std::min(minX, lp.pose.p.x), maxX = std::max(maxX, lp.pose.p.x);
        minZ = std::min(minZ, lp.pose.p.z), maxZ = std::max(maxZ, lp.pose.p.z);
    }
    // The ground or water reaches 400 m past the road on each side: a road running from z 0 to
    // 1000 gets 1800 m of it, centred at 500.
    double margin = 400;
    Vec3 centre{(minX + maxX) / 2, 0, (minZ + maxZ) / 2};
    Vec3 size{maxX - minX + 2 * margin, 1, maxZ - minZ + 2 * margin};

    if (world_ == "water") {
        objects.push_back(
            Shape("Water", "plane", {centre.x, waterLevel_, centre.z}, {}, size, theme_.water));
        // Counts on the renderer being the first component of a Shape. Shore relies on the same
        // for the foam.
        objects.back()["components"][0]["shader"] = "Water";
        objects.push_back(Shape("Lake Floor", "plane", {centre.x, waterLevel_ - 6, centre.z}, {},
                                size, "#1c4a70"));
    } else if (world_ == "land") {
        Json ground =
            Shape("Ground", "plane", {centre.x, groundLevel_, centre.z}, {}, size, theme_.ground);
        // One repeat for about each 8 m, worked out from the size so that the grain stays the same
        // on long and short levels.
        Paint(ground, GroundPicture(theme_.ground), std::round(size.x / 8), std::round(size.z / 8));
        Add(ground, Component("PlaneCollider"));
        objects.push_back(ground);
    } else {
        objects.push_back(Shape("Canyon Floor", "plane", {centre.x, groundLevel_, centre.z}, {},
                                size, theme_.ground));
        Paint(objects.back(), GroundPicture(theme_.ground), std::round(size.x / 8),
              std::round(size.z / 8));
    }
    if (world_ != "land") {
        // The top of the death zone: 1 m under the water, or 10 m above the canyon floor. With the
        // default floor at -40 the box spans -34 to -30, so a falling car is caught well before
        // the floor. Land has none, as its ground has a collider.
        double top = world_ == "water" ? waterLevel_ - 1 : groundLevel_ + 10;
        Json death = Object("Death Zone", {centre.x, top - 2, centre.z}, {}, {size.x, 4, size.z});
        death["tag"] = "death";
        Add(death, TriggerBox());
        objects.push_back(death);
    }
    if (world_ == "water") objects.push_back(WaterSurface(centre, size, waterLevel_));
    int n = 0;
    for (const Json& i : islands_) {
        double r = i.value("radius", 20.0);
        double top = GroundAt({i["at"][0].get<double>(), 0, i["at"][1].get<double>()});
        double bottom = world_ == "water" ? waterLevel_ - 6 : groundLevel_;
        // A cylinder from the floor up to the island's height. In water at -6 with no "height"
        // given it runs from -12 to -4.5.
        objects.push_back(
            Shape(fmt::format("Island {}", n++), "cylinder",
                  {i["at"][0].get<double>(), (top + bottom) / 2, i["at"][1].get<double>()}, {},
                  {2 * r, top - bottom, 2 * r}, theme_.ground));
        Paint(objects.back(), GroundPicture(theme_.ground), std::round(r / 4) + 1,
              std::round(r / 4) + 1);
        // n was already raised when the island was named, so n - 1 gives the shore the same
        // number.
        if (world_ == "water") Shore(objects, i, n - 1);
    }
}

// Where an island meets the water: a strip of sand round its foot and a band of foam
// beyond it, just above the water.
void Level::Shore(Json& objects, const Json& island, int n) {
    double r = island.value("radius", 20.0);
    double x = island["at"][0].get<double>(), z = island["at"][1].get<double>();
    Json sand = Shape(fmt::format("Shore {}", n), "cylinder", {x, waterLevel_ - 0.2, z}, {},
                      {2 * r + 3, 0.5, 2 * r + 3}, "#d8c08a");
    Paint(sand, kSandPicture, std::round(r / 3) + 1, std::round(r / 3) + 1);
    objects.push_back(sand);
    // One metre wider in radius than the sand and 3 cm lower: the foam's top is 0.02 above the
    // water and the sand's 0.05. The sand covers the foam's middle and only the outer ring shows,
    // without the two faces flickering.
    Json foam = Shape(fmt::format("Foam {}", n), "cylinder", {x, waterLevel_ - 0.1, z}, {},
                      {2 * r + 5, 0.24, 2 * r + 5}, "#e4f0f4");
    foam["components"][0]["castShadows"] = false;
    objects.push_back(foam);
}

Json Level::Prop(const std::string& name, const char* prefab, Vec3 at, double yaw, Vec3 scale,
                 bool onRoad) {
    Json o = Object(name, at, {0, yaw, 0}, scale);
    o["prefab"] = prefab;
    // The blob gets the picture and tint of the surface under it, so that it blends in. With
    // onRoad wrong, it would show as a patch of another colour.
    const Picture& ground = onRoad ? kAsphaltPicture : GroundPicture(theme_.ground);
    o["overrides"] =
        Json::array({Recolour("Blob", Tint(onRoad ? theme_.road : theme_.ground, ground)),
                     Override("Blob", "MeshRenderer", "texture", ground.file)});
    return o;
}

// A round tree or, one in three, a pine, in the level's colours.
Json Level::Tree(const std::string& name, Vec3 at, double size) {
    // Uses two draws, this one for the shape and one for the heading, in this order. Swapping them
    // would change the trees of existing levels.
    bool pine = dice_.Next() < 1.0 / 3;
    Json tree = Prop(name, pine ? kPinePrefab : kTreePrefab, at, dice_.Range(0, 360),
                     {size, size, size}, false);
    tree["overrides"].push_back(Recolour("Trunk", Tint(theme_.trunk, kWoodPicture)));
    tree["overrides"].push_back(Recolour("Crown", Tint(theme_.leaves, kGrassPicture)));
    return tree;
}

void Level::Trees(const Json& t) {
    double every = t.value("every", 14.0);
    double nearest = t.value("near", 5.0), farthest = t.value("far", 30.0);
    // The first pair comes at half the spacing, then at whole steps: 7, 21, 35 m for the default
    // 14. Adding to next, and not to the point's own distance, keeps the uneven points from
    // stretching the spacing.
    double next = every / 2;
    for (size_t i = 0; i < line_.size(); ++i) {
        const LinePoint& lp = line_[i];
        if (lp.distance < next || lp.gap) continue;
        next += every;
        for (int side : {-1, 1}) {
            double off = deck_ / 2 + dice_.Range(nearest, farthest);
            Vec3 at = lp.pose.p + Right(lp.pose.yaw) * (side * off) +
                      Forward(lp.pose.yaw) * dice_.Range(-4, 4);
            // Set only now, since the height depends on the x and z just worked out.
            at.y = GroundAt(at);
            // Drawn before the test, so a refused tree still uses up three numbers. A kept one
            // uses two more in Tree, so a change to the road also changes the trees after it.
            double size = dice_.Range(0.8, 1.3);
            if (!OnLand(at) || !ClearOfRoad(at, 2.5)) continue;
            scenery_["children"].push_back(Tree(fmt::format("Tree {:03}", treeCount_++), at, size));
        }
    }
}

void Level::Buildings(const Json& b) {
    double every = b.value("every", 26.0);
    double next = every / 2;
    int count = 0;
    static const char* kColors[] = {"#c9b79c", "#b0c4d8", "#d8a48f",
                                    "#c4d8b0", "#a9a9c9", "#e0c080"};
    for (const LinePoint& lp : line_) {
        if (lp.distance < next || lp.gap) continue;
        next += every;
        for (int side : {-1, 1}) {
            double w = dice_.Range(10, 16), depth = dice_.Range(10, 16), h = dice_.Range(8, 30);
            // The face toward the road stands "near" metres from the deck, whatever the width
            // drawn, as half the width is added to reach the centre.
            double off = deck_ / 2 + b.value("near", 6.0) + w / 2;
            Vec3 at = lp.pose.p + Right(lp.pose.yaw) * (side * off);
            at.y = GroundAt(at);
            // Half the longer side times 1.42, just over the square root of 2, reaches the corner
            // of a square block, so the test holds at any angle to other stretches. For 16 m that
            // is 11.36 m, plus 1 m to spare.
            if (!OnLand(at) || !ClearOfRoad(at, std::max(w, depth) / 2 * 1.42 + 1)) continue;
            int floors = BuildingFloors(h);
            // The prefab has 3 m floors, and the y scale stretches them to the height drawn: 20 m
            // with 7 floors gives 20 / 21, about 0.95. The empty prefab name and Prop's blob
            // overrides are replaced just below.
            Json block = Prop(fmt::format("Building {:03}", count), "", at, lp.pose.yaw,
                              {w, h / (floors * 3.0), depth}, false);
            block["prefab"] = BuildingPrefab(floors);
            block["overrides"] =
                Json::array({Recolour("Block", Tint(kColors[count % 6], kConcretePicture))});
            ++count;
            scenery_["children"].push_back(block);
        }
    }
}

// Street lamps beside the road, alternating sides, their arms over it: on the ground where
// the road runs on it, on the deck's shoulder where it runs above (a bridge, a bank, over
// water or a canyon). A countdown's time-out puts them out.
void Level::Lamps(double every) {
    double next = every / 2;
    int side = -1;
    for (const LinePoint& lp : line_) {
        if (lp.distance < next || lp.gap) continue;
        next += every;
        Vec3 beside = lp.pose.p + Right(lp.pose.yaw) * (side * (deck_ / 2 + 1.2));
        beside.y = GroundAt(beside);
        // The ground must be solid, within 0.6 m of the road's height and clear of other
        // stretches. If one of these fails, the lamp moves to the deck, 0.4 m inside its edge, as
        // the arch posts do.
        bool onGround =
            OnLand(beside) && std::abs(lp.pose.p.y - beside.y) < 0.6 && ClearOfRoad(beside, 0.6);
        Vec3 at = onGround ? beside : lp.pose.p + Right(lp.pose.yaw) * (side * (deck_ / 2 - 0.4));
        // The arm reaches along the lamp's +x: toward the road.
        double yaw = lp.pose.yaw + (side < 0 ? 0 : 180);
        lamps_["children"].push_back(Prop(fmt::format("Lamp {:02}", lampCount_++), kLampPrefab, at,
                                          yaw, {1, 1, 1}, !onGround));
        // Changes sides only when a lamp was placed, so a gap in the road does not upset the
        // alternation.
        side = -side;
    }
}

// Crash barriers on the ground round the outside of the tight bends (a radius under 50 m),
// three metres off the deck: a car that runs wide meets them, one on the line does not.
void Level::Barriers() {
    if (world_ != "land") return;
    // The turn per metre of a 50 m radius, about 1.15 degrees. A 40 m bend turns 1.43 a metre and
    // gets barriers; a 60 m bend turns 0.95 and does not.
    const double kMinTurn = Deg(1.0 / 50);  // degrees a metre
    const double kOff = deck_ / 2 + 3;
    double next = 0;
    int count = 0;
    // Looks at the neighbours on both sides, so it leaves out the first and last points. Writing i
    // + 1 < size keeps a one-point line from wrapping round, which size - 1 style arithmetic on
    // unsigned values can do.
    for (size_t i = 1; i + 1 < line_.size(); ++i) {
        const LinePoint &a = line_[i - 1], &lp = line_[i], &b = line_[i + 1];
        double run = b.distance - a.distance;
        if (lp.gap || a.gap || b.gap || run <= 0 || lp.distance < next) continue;
        // Taken over two steps of the line, not one, so one short step at the join of two pieces
        // has less weight.
        double turn = (b.pose.yaw - a.pose.yaw) / run;
        if (std::abs(turn) < kMinTurn) continue;
        int side = turn > 0 ? -1 : 1;  // turning right, the outside is on the left
        Vec3 at = lp.pose.p + Right(lp.pose.yaw) * (side * kOff);
        at.y = GroundAt(at);
        if (std::abs(lp.pose.p.y - at.y) > 0.6 || !ClearOfRoad(at, 2.2)) continue;
        scenery_["children"].push_back(Prop(fmt::format("Barrier {:03}", count++), kBarrierPrefab,
                                            at, lp.pose.yaw, {1, 1, 1}, false));
        // Measured from the barrier just placed, unlike the trees. With points 2.09 m apart in a
        // 40 m bend, every second point qualifies, so barriers stand 4.19 m apart.
        next = lp.distance + 3.2;
    }
}

// Trees, buildings and island trees draw from the same dice in this order, so adding trees to a
// description also changes its buildings. Lamps and barriers draw nothing and can be moved freely.
// The HUD's time-out list needs the lamps, so this runs before Rules.
void Level::Props() {
    Json p = d_.value("props", Json::object());
    if (p.contains("trees")) Trees(p["trees"]);
    if (p.contains("buildings")) Buildings(p["buildings"]);
    Lamps(p.value("lamps", 40.0));
    if (p.value("barriers", true)) Barriers();
    for (const Json& i : islands_) {
        if (!i.value("tree", false)) continue;
        Vec3 at{i["at"][0].get<double>(), 0, i["at"][1].get<double>()};
        at.y = GroundAt(at);
        scenery_["children"].push_back(Tree(fmt::format("Tree {:03}", treeCount_++), at, 1.2));
    }
    for (const Json& t : p.value("islandTrees", Json::array())) {
        // Pairs of [x, z] set by hand. They are taken as they are, with no test for land or road.
        Vec3 at{t[0], 0, t[1]};
        at.y = GroundAt(at);
        scenery_["children"].push_back(Tree(fmt::format("Tree {:03}", treeCount_++), at, 1.2));
    }
}

// ------------------------------------------------------------------ the player and the HUD

void Level::Vehicle(Json& objects) {
    const bool bike = Bike();
    Json car = Object(Player(), pose_.p + Vec3{0, bike ? 0.1 : 0.6, 0}, {0, pose_.yaw, 0});
    car["prefab"] = bike ? "prefabs/motorbike.json" : "prefabs/car.json";
    car["layer"] = "Vehicle";
    // First, so the respawn pose is where it puts the car.
    if (spawnCount_ > 0) Add(car, Component("SpawnOnStart"));
    // The feedback and the record hear each zone before respawn takes a checkpoint or the
    // goal away: a zone taken away tells the components after it nothing.
    Json feedback = Component("DriveFeedback");
    feedback["checkpointSound"] = "Feedback/Chime";
    feedback["respawnSound"] = "Feedback/Splash";
    feedback["goalSound"] = "Feedback/Fanfare";
    feedback["sign"] = "HUD/Checkpoint Sign";
    feedback["flash"] = "HUD/Respawn Flash";
    Add(car, feedback);
    Json record = Component("LevelRecord");
    record["levelMenu"] = d_.value("menu", "levelMenuB");
    record["levelTitle"] = d_.value("fullTitle", d_.value("title", name_));
    record["nextLevel"] = d_.value("nextLevel", "");
    Add(car, record);
    // Before respawn: it hears the finish first (respawn takes the finish zone away, and a
    // zone gone is heard by no component after it).
    Json lock = Component("ControlsLock");
    lock["controls"] = "Controls";
    if (bike) {
        // The rider's hands go; the rider still holds the bike up while it brakes, on brakes
        // a narrow tyre can turn into grip.
        lock["controllers"] = Json::array({"MotorbikeUserControl"});
        lock["brakeTorque"] = 300;
    }
    Add(car, lock);
    Add(car, Component("respawn"));
    Json animator = Component("Animator");
    animator["controller"] = bike ? "animations/motorbike.json" : "animations/car.json";
    Add(car, animator);
    for (const std::string& c : d_.value("vehicleComponents", std::vector<std::string>{}))
        Add(car, Component(c));
    if (d_.value("rockSensor", false)) {
        Json sensor = Object("Rock Sensor");
        Add(sensor, TriggerBox({0, 0.8, 0}, bike ? Vec3{1.0, 1.4, 2.4} : Vec3{1.8, 1.4, 4.2}));
        Add(sensor, Component("LLB"));
        Child(car, sensor);
    }
    if (d_.value("hitSensor", false)) {
        // A bumper the bell props hear (they react to "Hit").
        Json bumper = Object("Bumper", {0, 0.6, 2.1});
        bumper["tag"] = "Hit";
        Json box = TriggerBox();
        box["size"] = Arr({1.6, 0.6, 0.4});
        Add(bumper, box);
        Child(car, bumper);
    }
    if (d_.value("rules", Json::object()).contains("lights")) {
        Json beams = Object("Beams");
        beams["active"] = d_["rules"]["lights"].value("type", "EBFPS") == "EBFPS2";
        // The low beams' light on the road ahead (from the bumper to 32 m out): a patch
        // that brightens what lies under it, with no shadow and nothing to bump into.
        Json& light =
            Child(beams, Shape("Road Light", "plane", {0, 0.15, 18.1}, {}, {16, 1, 32}, "#fff0c8"));
        Json& renderer = light["components"][0];
        renderer["texture"] = "textures/headlights.png";
        renderer["shader"] = "Light";
        renderer["castShadows"] = false;
        renderer["receiveShadows"] = false;
        Child(car, beams);
    }
    // The level's follow camera films the vehicle: the prefab's own camera stays off.
    Json off = Json::array();
    std::vector<std::string> cameraParts = {"Camera", "AudioListener"};
    if (bike) cameraParts.insert(cameraParts.end(), {"ChaseCamera", "MotionBlurEdge"});
    for (const std::string& type : cameraParts)
        off.push_back({{"path", "Camera"}, {"type", type}, {"enabled", false}});
    if (bike) {
        // The bike counts pickups by the pickup rule; a trail has none, so its labels stay
        // hidden in the HUD.
        off.push_back({{"type", "MotorbikeController"},
                       {"countText", "HUD/Pickup Count"},
                       {"winText", "HUD/Pickup Message"}});
    }
    car["overrides"] = off;
    objects.push_back(car);

    if (bike) {
        // The bike's on-screen controls: a stick for the left thumb, gas, brake and reset for
        // the right one.
        Json touch = Object("Touch");
        Json controls = Component("VirtualControls");
        controls["layout"] = "bike";
        Add(touch, controls);
        objects.push_back(touch);
    } else {
        // The pedals come up at a touch and go at a key.
        objects.push_back(Json{{"name", "Pedals"}, {"prefab", "prefabs/pedals.json"}});
        Json mode = Object("Input Mode");
        Json ims = Component("InputModeSwitch");
        ims["car"] = "Car";
        Add(mode, ims);
        Json lights = Component("PedalLights");
        lights["car"] = "Car";
        Add(mode, lights);
        objects.push_back(mode);
    }
    // The feedback sounds, flat (2D), each played from the start when its moment comes.
    Json sounds = Object("Feedback");
    for (auto [name, clip] :
         {std::pair{"Chime", "audio/chime.wav"}, std::pair{"Splash", "audio/splash.wav"},
          std::pair{"Fanfare", "audio/win.wav"}}) {
        Json& o = Child(sounds, Object(name));
        Json source = Component("AudioSource");
        source["clip"] = clip;
        source["playOnAwake"] = false;
        source["volume"] = 0.8;
        Add(o, source);
    }
    objects.push_back(sounds);
    // What a countdown's time-out switches off to take the controls away.
    objects.push_back(Object("Controls"));
}

// The follow camera trails the vehicle at its distance, keeping its bearing: in a bend of
// radius R it looks along a chord about asin(distance / R) off the vehicle's travel (more by
// the smoothing's lag, speed times smoothLag). So it keeps close, with little lag, and closer
// still on a level whose tightest bend is tight (level 10's city corners): over every
// recorded drive its forward stays within 18 degrees of the travel
// (tests/game/playthrough_test.cpp). It looks down on the vehicle at about 26 degrees.
double Level::TightestBend() const {
    double tightest = 1e9;
    for (const Json& p : d_.at("track"))
        if (p.contains("curve") && std::abs(p["curve"].get<double>()) >= 30)
            tightest = std::min(tightest, p.value("radius", 40.0));
    return tightest;
}

void Level::Camera(Json& objects) {
    const Pose start = StartPose();
    const double distance = std::round(std::clamp(0.22 * TightestBend(), 4.5, 5.5) * 10) / 10;
    const double height = std::round(distance * 4.8) / 10;
    Json cam =
        Object("Follow Camera", start.p - Forward(start.yaw) * distance + Vec3{0, height + 0.6, 0},
               {12, start.yaw, 0});
    cam["tag"] = "MainCamera";
    Json c = Component("Camera");
    c["fieldOfView"] = 62;
    c["farClipPlane"] = 700;
    Add(cam, c);
    Add(cam, Component("AudioListener"));
    Json follow = Component("SmoothCameraFollow");
    follow["distance"] = distance;
    follow["height"] = height;
    follow["smoothLag"] = 0.1;
    follow["maxSpeed"] = 60;
    Add(cam, follow);
    Json target = Component("FollowTarget");
    target["target"] = Player();
    target["lineOfSightMask"] = Json::array({"Default"});
    Add(cam, target);
    objects.push_back(cam);
}

Json Panel(std::string_view name, const Rect& r, std::string_view color) {
    Json o = Object(name);
    Add(o, Layout(r));
    Add(o, ImageComponent(color, false));
    return o;
}

// The line a level opens with: what it asks, and how to drive on the device in hand. It
// sits over the road well above the car (clear of its roof on a wide phone too), below the
// read-outs and the pause button, away from the controls in the corners on any screen
// shape, and fades at the player's first input.
void Level::GoalHint(Json& hud, const Json& rules) const {
    std::string goal = "Reach the finish";
    if (rules.contains("countdown"))
        goal = "Reach the finish before the time runs out";
    else if (rules.contains("health"))
        goal = "Reach the finish before your health runs out";
    else if (rules.contains("rival"))
        goal = "Beat the " + rules["rival"].value("label", std::string("rival")) + " to the finish";
    if (d_.contains("goal")) goal = d_["goal"];
    Json& panel =
        Child(hud, Panel("Goal Hint",
                         {.anchorX = 0.5, .anchorY = 0.5, .y = 215, .width = 900, .height = 46},
                         "#101828c0"));
    Json hint = Component("LevelHint");
    hint["goal"] = goal;
    hint["touchControls"] = Bike() ? "steer left, throttle right" : "steer left, pedals right";
    hint["keyControls"] = "arrows or WASD to drive";
    Add(panel, hint);
    Json& text = Child(panel, Object("Text"));
    Add(text, TextComponent(goal, 22, "#ffffff"));
}

void Level::Hud(Json& objects) {
    Json hud = Object("HUD");
    Json canvas = Component("Canvas");
    canvas["sortOrder"] = 1;
    Add(hud, canvas);
    const Json rules = d_.value("rules", Json::object());
    // The read-out panels are opaque: an arch's 3D label passing behind the timer would
    // otherwise show through it.
    const char* kReadoutBack = "#101828";
    if (rules.contains("countdown")) {
        Json& panel =
            Child(hud, Panel("Timer Panel",
                             {.anchorX = 0.5, .anchorY = 1, .y = -10, .width = 330, .height = 62},
                             kReadoutBack));
        Json& timer = Child(panel, Object("Timer"));
        Add(timer, TextComponent(fmt::format("Time Left:{}", rules["countdown"].value("time", 99)),
                                 40, "#ffffff"));
    }
    if (rules.contains("health")) {
        // In the top right corner, left of the pause button (96 px, 24 px in from the edge).
        Json& panel = Child(
            hud,
            Panel("Health Panel",
                  {.anchorX = 1, .anchorY = 1, .x = -136, .y = -10, .width = 300, .height = 62},
                  kReadoutBack));
        Json& label = Child(panel, Object("Label"));
        Add(label,
            Layout(
                {.anchorX = 0, .anchorY = 0.5, .x = 12, .width = 90, .height = 40, .pivotX = 0}));
        Add(label, TextComponent("Health", 24, "#ffffff", "middle left"));
        Json& bar = Child(panel, Object("Bar"));
        Add(bar,
            Layout(
                {.anchorX = 1, .anchorY = 0.5, .x = -14, .width = 176, .height = 26, .pivotX = 1}));
        Json slider = Component("Slider");
        slider["interactable"] = false;
        slider["minValue"] = 0;
        slider["maxValue"] = 100;
        slider["wholeNumbers"] = true;
        slider["value"] = 100;
        slider["color"] = "#3a3f4a";
        slider["fillColor"] = "#2fbf4a";
        Add(bar, slider);
    }
    if (rules.contains("tip")) {
        Json& tip = Child(
            hud, Panel("Tip", {.anchorX = 0.5, .anchorY = 0, .y = 250, .width = 760, .height = 50},
                       "#101828a0"));
        Json& text = Child(tip, Object("Text"));
        Add(text, TextComponent(rules["tip"].value("text", ""), 26, "#ffffff"));
    }
    if (rules.contains("lights")) {
        std::string type = rules["lights"].value("type", "EBFPS");
        // EBFPS turns the headlights on with F; EBFPS2 turns them off.
        bool on = type == "EBFPS2";
        // Both in the lower left corner, one shown at a time.
        auto line = [&](const char* name, bool shown, const char* text, const char* color) {
            Json& o = Child(hud, Object(name));
            o["active"] = shown;
            Add(o, Layout({.anchorX = 0,
                           .anchorY = 0,
                           .x = 24,
                           .y = 200,
                           .width = 420,
                           .height = 34,
                           .pivotX = 0}));
            Add(o, TextComponent(text, 24, color, "middle left"));
        };
        line("Lights Hint", !on, on ? "F: lights off" : "F: headlights", "#ffffff");
        line("Lights On", on, on ? "LIGHTS ON  (F: off)" : "LIGHTS ON", "#fff2a8");
    }
    GoalHint(hud, rules);
    if (Bike()) {
        // The labels of the bike's pickup rule, which a trail (with no pickups) never shows.
        for (const char* name : {"Pickup Count", "Pickup Message"}) {
            Json& label = Child(hud, Object(name));
            label["active"] = false;
            Add(label, TextComponent("", 32, "#ffffff"));
        }
    }
    Json& sign = Child(hud, Object("Checkpoint Sign"));
    sign["active"] = false;
    Add(sign, Layout({.anchorX = 0.5, .anchorY = 1, .y = -150, .width = 700, .height = 70}));
    Add(sign, TextComponent("CHECKPOINT", 56, "#5ef08a"));
    Json& flash = Child(hud, Object("Respawn Flash"));
    flash["active"] = false;
    Add(flash, ImageComponent("#e8f4ffd0", false));

    if (rules.contains("countdown")) {
        Json& up = Child(hud, Object("Time Up"));
        up["active"] = false;
        Json sting = Component("AudioSource");  // plays as the time-out switches it on
        sting["clip"] = "audio/lose.wav";
        sting["volume"] = 0.8;
        Add(up, sting);
        Json& shade = Child(up, Object("Shade"));
        Add(shade, ImageComponent("#10182890"));
        Json& title = Child(up, Object("Title"));
        Add(title, Layout({.y = 110, .width = 900, .height = 110}));
        Add(title, TextComponent("TIME UP", 96, "#ff6b4a"));
        Json& msg = Child(up, Object("Message"));
        Add(msg, Layout({.y = 36, .width = 900, .height = 40}));
        Add(msg, TextComponent("The clock ran out.", 32, "#ffffff"));
        Child(up, ButtonWidget("Try Again", {.x = -150, .y = -60, .width = 260, .height = 90},
                               "#f28c28", "Try again", 34,
                               Json::array({Call("Level Buttons", "ResultButtons", "Retry")})));
        Child(up, ButtonWidget("Menu", {.x = 150, .y = -60, .width = 260, .height = 90}, "#3d7bd9",
                               "Menu", 34,
                               Json::array({Call("Level Buttons", "ResultButtons", "Back")})));
    }
    objects.push_back(hud);
}

// The controls, and the timer, which would go on counting below zero behind "TIME UP".
std::vector<std::string> Level::TimeOutObjects() const {
    std::vector<std::string> out = {"Controls", Bike() ? "Touch" : "Pedals", "HUD/Timer Panel"};
    for (const Json& lamp : lamps_.value("children", Json::array()))
        out.push_back("Lamps/" + lamp["name"].get<std::string>() + "/Bulb");
    return out;
}

void Level::Rules(Json& objects) {
    const Json rules = d_.value("rules", Json::object());
    if (rules.contains("countdown")) {
        const Json& c = rules["countdown"];
        std::string type = c.value("type", "CountDown13");
        const engine::TypeInfo* info = engine::Registry::Get().Find(type);
        if (!info) throw DescriptionError(name_ + ": \"" + type + "\" is not a component type");
        Json cd = Component(type);
        if (c.contains("time")) cd["timeLeft"] = c["time"];
        cd["text"] = "HUD/Timer Panel/Timer";
        cd["Ball"] = "HUD/Time Up";
        std::vector<std::string> off = TimeOutObjects();
        size_t next = 0;
        bool afterBall = false;
        for (const engine::FieldInfo& f : info->fields()) {
            if (f.name == "Ball") {
                afterBall = true;
                continue;
            }
            if (afterBall && f.typeName == "object") cd[f.name] = off[next++ % off.size()];
        }
        Json o = Object("Countdown");
        Add(o, cd);
        objects.push_back(o);
    }
    if (rules.contains("health")) {
        Json m = Component(rules["health"].value("type", "PlayerManager"));
        m["player"] = Player();
        m["healthBar"] = "HUD/Health Panel/Bar";
        Json o = Object("Health");
        Add(o, m);
        objects.push_back(o);
    }
    if (rules.contains("rival")) Rival(objects, rules["rival"]);
    if (!startGate_.is_null()) {
        Json o = Object("Start Gate Timer");
        Json c = Component("DGOOT3");
        c["item"] = "Start Gate";
        Add(o, c);
        objects.push_back(o);
    }
    if (rules.contains("tip")) {
        Json o = Object("Tip Timer");
        Json c = Component(rules["tip"].value("removal", "DGOOT"));
        c["item"] = "HUD/Tip";
        Add(o, c);
        objects.push_back(o);
    }
    if (rules.contains("lights")) {
        std::string type = rules["lights"].value("type", "EBFPS");
        Json o = Object("Lights Switch");
        Json c = Component(type);
        // EBFPS: F shows "LIGHTS ON" and the beams, and hides the hint; EBFPS2 the reverse.
        c["textO"] = "HUD/Lights On";
        c["Sound"] = "HUD/Lights Hint";
        c["S2"] = Player() + "/Beams";
        Add(o, c);
        objects.push_back(o);
    }
    Json buttons = Object("Level Buttons");
    Add(buttons, Component("ResultButtons"));
    objects.push_back(buttons);
}

// A car that drives the line at a steady speed, tagged "End": the finish's end-zone
// component loads the loss when it gets there first.
void Level::Rival(Json& objects, const Json& r) {
    // Times are distances divided by the speed, so it must be above zero. At 15 m/s with a delay
    // of 2 s, the point at 150 m is reached at 12 s.
    double speed = r.value("speed", 15.0), delay = r.value("delay", 0.0);
    // Positive is to the right. By default the rival keeps a quarter of the lane left of the
    // centre line, 3 m with a 12 m lane.
    double lateral = r.value("lane", -lane_ / 4);
    std::string label = r.value("label", "RIVAL");
    Json keysP = Json::array(), keysR = Json::array();
    double lastYaw = line_.front().pose.yaw;
    double end = 0;
    // Every third point, about 6 m apart, is enough for a smooth drive and keeps the file small.
    for (size_t i = 0; i < line_.size(); i += 3) {
        const LinePoint& lp = line_[i];
        double yaw = lp.pose.yaw;
        // Keeps each heading within half a turn of the last, so that blending between keys takes
        // the short way: after 350 a heading of 10 is written as 370, and the car does not spin
        // back through 340 degrees.
        while (yaw - lastYaw > 180)
            yaw -= 360;
        while (yaw - lastYaw < -180)
            yaw += 360;
        lastYaw = yaw;
        double t = delay + lp.distance / speed;
        Vec3 at = lp.pose.p + Right(lp.pose.yaw) * lateral + Vec3{0, 0.1, 0};
        keysP.push_back(Json::array({Round(t), Arr(at)}));
        keysR.push_back(Json::array({Round(t), Arr({0, yaw, 0})}));
        end = t;
        if (lp.distance > line_.back().distance) break;
    }
    // Past the finish it drives on a little, so it surely crosses the line.
    const Pose& last = line_.back().pose;
    Vec3 beyond = last.p + Forward(last.yaw) * 20 + Right(last.yaw) * lateral + Vec3{0, 0.1, 0};
    keysP.push_back(Json::array({Round(end + 20 / speed), Arr(beyond)}));
    Json tracks = Json::array({{{"path", ""}, {"property", "position"}, {"keys", keysP}},
                               {{"path", ""}, {"property", "rotation"}, {"keys", keysR}}});
    Json clip = {{"length", Round(end + 20 / speed)}, {"tracks", tracks}};
    Json file = {
        {"comment", "Generated by the level tool: the rival's drive along level " + name_ + "."},
        {"clips", {{"Drive", clip}}}};
    std::string path = "animations/rival-" + name_ + ".json";
    // The clip goes into a file of its own beside the scene, named after the level, and the
    // Animation component below loads it by the same path. extra_ must not be null here.
    extra_->push_back({path, SceneText(file)});

    Json rival = Object("Rival", line_.front().pose.p + Right(line_.front().pose.yaw) * lateral,
                        {0, line_.front().pose.yaw, 0});
    rival["tag"] = "End";
    Json body = Component("Rigidbody");
    body["isKinematic"] = true;
    Add(rival, body);
    // Only a trigger: the rival sets off the finish but does not block or push the player's car.
    // The kinematic body leaves its motion to the clip.
    Add(rival, TriggerBox({0, 0.7, 0}, {1.7, 1.2, 4}));
    Json anim = Component("Animation");
    anim["clips"] = path;
    anim["clip"] = "Drive";
    Add(rival, anim);
    std::string color = r.value("color", "#2f6fd9");
    Child(rival, Shape("Chassis", "box", {0, 0.62, 0}, {}, {1.62, 0.5, 3.9}, color));
    Child(rival, Shape("Cabin", "box", {0, 1.1, -0.35}, {}, {1.4, 0.46, 1.6}, "#22313f"));
    for (int i = 0; i < 4; ++i) {
        // Even numbers are on the left and the first two in front. The centre height of 0.34 is
        // half the 0.68 wheel, so it touches the ground, and the 90 degree roll lays the
        // cylinder's axis across the car.
        Vec3 at{i % 2 == 0 ? -0.82 : 0.82, 0.34, i < 2 ? 1.3 : -1.25};
        Child(rival, Shape(fmt::format("Wheel {}", i), "cylinder", at, {0, 0, 90},
                           {0.68, 0.28, 0.68}, "#262628"));
    }
    Json& tag = Child(rival, Object("Label", {0, 2.2, 0}));
    Json tm = Component("TextMesh");
    tm["text"] = label;
    tm["characterSize"] = 0.6;
    tm["color"] = "#ffffff";
    Add(tag, tm);
    objects.push_back(rival);
}

// Call once, after Walk. Props must come before the groups are copied into the list and before
// Rules reads the lamps; the car's pose is set after the world is finished.
Json Level::Build() {
    Json objects = Json::array();
    Json sun = Object("Sun", {}, {d_.value("sunPitch", 45.0), 35, 0});
    Json light = Component("Light");
    light["color"] = "#fff4e0";
    light["intensity"] = d_.value("sunIntensity", 1.1);
    Add(sun, light);
    objects.push_back(sun);
    Json env = Object("Environment");
    Json rs = Component("RenderSettings");
    rs["ambientColor"] = theme_.ambient;
    rs["skyColor"] = theme_.sky;
    rs["fog"] = true;
    rs["fogColor"] = theme_.fog;
    rs["fogStart"] = theme_.fogStart;
    rs["fogEnd"] = theme_.fogEnd;
    Add(env, rs);
    objects.push_back(env);

    World(objects);
    Props();
    for (Json* group : {&track_, &supports_, &zones_, &scenery_, &lamps_, &pickups_, &hazards_,
                        &props_, &gates_, &spawns_})
        if (group->contains("children")) objects.push_back(*group);
    if (!finishArch_.is_null()) objects.push_back(finishArch_);
    if (!startGate_.is_null()) objects.push_back(startGate_);
    // From here on pose_ is the start and no longer the end of the track, as Vehicle expects.
    pose_ = StartPose();
    Vehicle(objects);
    Camera(objects);
    Hud(objects);
    Rules(objects);
    Json pause = {{"name", "Pause"}, {"prefab", "prefabs/pause.json"}};
    pause["overrides"] = Json::array({{{"path", "Menu"},
                                       {"type", "PauseMenuExample"},
                                       {"menuScene", d_.value("menu", "levelMenuB")}}});
    objects.push_back(pause);
    // Escape, "Cancel", the pad's B and the menu key go back to the level's menu.
    std::string menu = d_.value("menu", "levelMenuB");
    Json back = {{"name", "Back Key"}, {"prefab", "prefabs/back-key.json"}};
    back["overrides"] = Json::array(
        {{{"type", "CSDPDPDP"}, {"NewLevel", menu}}, {{"type", "MenuAMA"}, {"NewLevel", menu}}});
    objects.push_back(back);
    for (const Json& o : d_.value("objects", Json::array()))
        objects.push_back(o);
    // Comes after the description's own objects, so it is given the complete list.
    AddButtonSounds(objects);
    return {{"comment", d_.value("comment", "")}, {"objects", objects}};
}

}  // namespace

Vec3 Forward(double yaw) {
    // Yaw is in degrees, 0 along +z and 90 along +x. The height part is zero, so steps along the
    // road are level and the rise is added separately.
    return {std::sin(Rad(yaw)), 0, std::cos(Rad(yaw))};
}

Vec3 Right(double yaw) {
    // A quarter turn from Forward: at yaw 0 it points along +x. The "side" factors in this code
    // rely on it, with -1 for left and 1 for right.
    return {std::cos(Rad(yaw)), 0, -std::sin(Rad(yaw))};
}

const Theme& ThemeNamed(const std::string& name) {
    // Filled by position, so the values must follow the order of Theme's members, and a member
    // added in the middle means editing each row. The table is static because Level keeps a
    // reference into it.
    static const std::pair<const char*, Theme> kThemes[] = {
        {"meadow",
         {"#86c3ee", "#b8d4e8", "#6f7f99", "#5d8a4a", "#2f7fc1", "#3a3c41", "#d93b3b", "#6b4a2f",
          "#3f8f3a", "#8a8580", 80, 420}},
        {"lake",
         {"#86c3ee", "#b8d4e8", "#6f7f99", "#7cc46a", "#2f7fc1", "#3a3c41", "#d93b3b", "#6b4a2f",
          "#2f8f4a", "#8a8580", 80, 420}},
        {"harbour",
         {"#9cc8e8", "#c0d4e4", "#6f7f99", "#8f9aa3", "#2a6aa8", "#3d4046", "#e0a020", "#6b4a2f",
          "#3f8f3a", "#7d7f84", 70, 380}},
        {"quarry",
         {"#a8c4dc", "#c9c2b6", "#7a766e", "#a89a82", "#3f6f8f", "#45454a", "#e0a020", "#5f4a35",
          "#5f8f3a", "#9c8f7c", 60, 360}},
        {"canyon",
         {"#e8b888", "#e0b890", "#8a6a55", "#b0643a", "#3f6f8f", "#4a403a", "#e0e0e0", "#5f4a35",
          "#7f8f3a", "#a0583a", 90, 500}},
        {"forest",
         {"#9ccbe8", "#a8c4b0", "#5f7a6a", "#3f7a3a", "#2f6f9f", "#38393d", "#d93b3b", "#5a3f28",
          "#2a6a2f", "#6f6f6a", 50, 300}},
        {"desert",
         {"#f0d8a8", "#f0dcb4", "#9a8060", "#e0c080", "#3f7f9f", "#4a4540", "#c8c8c8", "#6b4a2f",
          "#7a8f3a", "#c09a60", 90, 520}},
        {"city",
         {"#a8c0d8", "#c0c8d0", "#707888", "#6f747c", "#2f6f9f", "#323438", "#f0c030", "#5a4a3a",
          "#3f7f3a", "#7a7a80", 70, 380}},
        {"snow",
         {"#c8dcf0", "#e4ecf4", "#8a9ab0", "#eef2f6", "#4a7aa8", "#3a3d44", "#d93b3b", "#5a4030",
          "#2f5f3a", "#9aa0a8", 50, 300}},
        {"night",
         {"#1a2240", "#202a48", "#3a4460", "#2f4a36", "#16325a", "#2c2e34", "#d93b3b", "#3f3020",
          "#1f4a2a", "#4a4a50", 40, 260}},
        {"coast",
         {"#90c8f0", "#c4dcec", "#6f7f99", "#d8c890", "#2a78c0", "#3a3c41", "#d93b3b", "#6b4a2f",
          "#3f8f3a", "#9a8f80", 90, 480}},
        {"mountain",
         {"#98c0e8", "#c8d4e0", "#6f7f99", "#6a8a5a", "#3a70a0", "#3a3c41", "#d93b3b", "#5a4030",
          "#2f6f3a", "#8a8a8a", 70, 420}},
    };
    // Names are compared exactly, capitals included, and an unknown one is an error rather than
    // falling back to meadow.
    for (auto& [n, t] : kThemes)
        if (name == n) return t;
    throw DescriptionError("no theme \"" + name + "\"");
}

std::vector<LinePoint> CentreLine(const Json& d) {
    // The name "line" only feeds the dice for the islands, which have no effect on the line. No
    // files are produced without Build, so a null list will do. The result is a copy, as the Level
    // ends here.
    Level level("line", d, nullptr);
    level.Walk();
    return level.line();
}

Json LevelScene(const std::string& name, const Json& d, std::vector<GeneratedFile>* extra) {
    static bool registered = false;
    // Done once per run of the program, before the first Level, since Rules looks up the
    // countdown's type in the registry.
    if (!registered) RegisterAllTypes(engine::Registry::Get());
    registered = true;
    Level level(name, d, extra);
    level.Walk();
    return level.Build();
}

}  // namespace levelgen
