// The virtual input layer: layouts read from their data file, controls sized in millimetres
// on phones and tablets, fingers turned into axes and buttons (multi-touch, sliding,
// sticks, taps), lit controls, showing and hiding, and keys through the same names.
#include <gmock/gmock.h>

#include <fstream>

#include "engine/input.h"
#include "engine/scenes.h"
#include "packages/virtual_input/TouchLayout.h"
#include "packages/virtual_input/VirtualControls.h"
#include "packages/virtual_input/VirtualInput.h"
#include "tests/vehicle/car_fixture.h"

using engine::Rect;
using engine::TouchPhase;
using engine::Vector2;
using testing_support::CarTest;
using VirtualInput::VirtualControls;

namespace {

// Exercises touch controls at three levels. Layout loading and placement are called as plain
// functions, on the game's own file or on small broken ones. The finger tests put a
// VirtualControls component in a scene, queue touches and keys, and run frames, because input
// takes effect only at the next step. What comes out is read through the VirtualInput functions
// that vehicles use, and through the component for held, shown and lit state. Control positions
// are asked from the component, so the tests follow the layout when it moves.
const std::string kLayouts = std::string(THROTTLE_CONTENT_DIR) + "/touch_controls.json";

// A failed load is recorded with its error text and the function still returns what it has, as a
// fatal assertion cannot be used in a function that returns a value. Callers that index the result
// depend on the load having worked.
VirtualInput::Layout GameLayout(const std::string& name) {
    VirtualInput::Layout layout;
    std::string error;
    EXPECT_TRUE(VirtualInput::LoadLayout(kLayouts, name, layout, error)) << error;
    return layout;
}

// ------------------------------------------------------------------ the layout file

class LayoutFileTest : public CarTest {
  protected:
    std::string LoadError(const std::string& text, const std::string& name = "car") {
        auto file = tempDir / "layout.json";
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // LoadLayout opens the file. Each call overwrites the one before.
        std::ofstream(file) << text;
        VirtualInput::Layout layout;
        std::string error;
        EXPECT_FALSE(VirtualInput::LoadLayout(file, name, layout, error));
        return error;
    }
};

TEST_F(LayoutFileTest, TheGameLayoutsHaveTheirControls) {
    // The order in the file matters to this suite: later tests take index 0 as Left, 1 as Right
    // and 2 as Gas.
    auto car = GameLayout("car");
    ASSERT_EQ(car.size(), 4u);
    EXPECT_EQ(car[2].name, "Gas");
    EXPECT_EQ(car[2].axis, "Vertical");
    EXPECT_EQ(car[2].anchor, engine::TextAnchor::LowerRight);
    EXPECT_EQ(car[2].size, (Vector2{17, 24}));
    auto bike = GameLayout("bike");
    ASSERT_EQ(bike.size(), 4u);
    EXPECT_EQ(bike[0].kind, VirtualInput::ControlKind::Stick);
    EXPECT_EQ(bike[3].button, "reset");
}

TEST_F(LayoutFileTest, ABadLayoutNamesTheFileTheControlAndWhatIsWrong) {
    struct Case {
        const char* control;
        const char* says;
    };
    const Case cases[] = {
        {R"({"name": "A", "axis": "Horizontal", "sise": [1, 1]})", "\"sise\" is not a control key"},
        {R"({"name": "A", "kind": "wheel", "axis": "Horizontal"})", "\"kind\" must be"},
        {R"({"name": "A", "axis": "Horizontal", "size": [0, 10]})", "\"size\" must be [x, y]"},
        {R"({"name": "A", "axis": "Horizontal", "offset": [-1, 0]})", "\"offset\" must be"},
        {R"({"name": "A", "axis": "Horizontal", "value": 2})", "\"value\" must be a number"},
        {R"({"name": "A", "axis": "Horizontal", "anchor": "bottom"})", "is not an anchor"},
        {R"({"name": "A"})", "a button needs an \"axis\", a \"button\" or a \"key\""},
        {R"({"name": "A", "key": "uparrow"})", "\"uparrow\" is not a key name"},
        {R"({"name": "A", "kind": "stick", "axis": "Horizontal", "key": "up"})",
         "a stick holds no \"key\""},
        {R"({"name": "A", "kind": "stick", "button": "reset"})", "a stick needs"},
        {R"({"axis": "Horizontal"})", "a control needs a \"name\""},
        {R"({"name": "A", "axis": "Horizontal", "color": [1, 1]})", "\"color\" must be"},
        {R"({"name": "A", "kind": "stick", "axis": "Horizontal", "origin": "thumb"})",
         "\"origin\" must be \"middle\" or \"touch\""},
        {R"({"name": "A", "kind": "stick", "axis": "Horizontal", "curve": 0.5})",
         "\"curve\" must be a number from 1 to 3"},
        {R"({"name": "A", "kind": "stick", "axis": "Horizontal", "reach": -2})",
         "\"reach\" must be a number"},
        {R"({"name": "A", "axis": "Horizontal", "reach": 12})", "are a stick's"},
        // Past any screen: the placing arithmetic (and the caption size made from it)
        // would overflow.
        {R"({"name": "A", "axis": "Horizontal", "size": [1e30, 1e30]})",
         "\"size\" must be [x, y] in millimetres, both above 0 and at most 1000"},
        {R"({"name": "A", "axis": "Horizontal", "size": [17, 3.4e38]})", "\"size\" must be"},
        {R"({"name": "A", "axis": "Horizontal", "offset": [1e30, 6]})",
         "\"offset\" must be [x, y] in millimetres, neither below 0 and at most 1000"},
    };
    for (const Case& c : cases) {
        std::string error = LoadError(std::string(R"({"layouts": {"car": [)") + c.control + "]}}");
        EXPECT_THAT(error, ::testing::HasSubstr("layouts.car[0]: ")) << c.control;
        EXPECT_THAT(error, ::testing::HasSubstr(c.says)) << c.control;
    }
    EXPECT_THAT(LoadError("{\"layouts\": {}}"), ::testing::HasSubstr("no layout \"car\""));
    EXPECT_THAT(LoadError("{\"layouts\": "), ::testing::HasSubstr("not valid JSON"));
    EXPECT_THAT(LoadError(R"({"layouts": {"car": []}, "layouts": {}})"),
                ::testing::HasSubstr("the key \"layouts\" appears twice"));
}

// The layout file a scene names is read the checked way: inside content/, a regular file.
TEST_F(LayoutFileTest, ALayoutFileOutsideTheContentOrNotAFileIsOneErrorLine) {
    // A path that climbs out of the content folder, a device that can be read without end, and a
    // directory.
    for (const char* file : {"../../../etc/passwd", "/dev/zero", "audio"}) {
        errors.clear();
        LoadText(std::string(R"({"objects": [{"name": "Touch", "components": [
            {"type": "VirtualControls", "layoutFile": ")") +
                 file + R"("}]}]})");
        // Two frames, so that an error repeated every frame would be caught by the count of one
        // below.
        Steps(2);
        ASSERT_EQ(errors.size(), 1u) << file;
        EXPECT_THAT(errors[0], ::testing::HasSubstr("VirtualControls on \"Touch\"")) << file;
    }
}

TEST_F(LayoutFileTest, AMissingLayoutIsOneErrorLineAndTheKeysStillDrive) {
    LoadText(R"({"objects": [{"name": "Touch", "components": [
        {"type": "VirtualControls", "layout": "tank"}]}]})");
    Steps(2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("VirtualControls on \"Touch\""));
    EXPECT_THAT(errors[0], ::testing::HasSubstr("no layout \"tank\""));
    // The component has no controls to offer, yet the axis still takes the device's value in full
    // on the next frame.
    eng().input().SetDeviceAxis("Horizontal", -1);
    Steps(1);
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), -1);
}

// ------------------------------------------------------------- sizes in millimetres

struct ScreenCase {
    const char* what;
    int width, height;
    float dpi;
};

// Millimetres of a rectangle's width and height on a screen of `dpi`.
Vector2 Millimetres(const Rect& r, float dpi) {
    float mm = VirtualInput::kMillimetresPerInch / dpi;
    return {r.width * mm, r.height * mm};
}

TEST(ControlPlacement, AControlIsTheSameSizeUnderTheThumbOnAPhoneAndOnATablet) {
    auto layout = GameLayout("car");
    const ScreenCase screens[] = {
        {"6-inch 2400x1080 phone", 2400, 1080, 439},
        {"10-inch 2560x1600 tablet", 2560, 1600, 299},
        {"8-inch 1280x800 tablet", 1280, 800, 189},
    };
    for (const ScreenCase& s : screens) {
        // The scale goes in as pixels per millimetre and the rectangles come back in pixels. Gas,
        // 17 mm wide, is about 294 pixels at 439 dpi and 126 at 189 dpi; dividing by the scale
        // again has to give 17 on each screen.
        auto rects = VirtualInput::PlaceControls(layout, static_cast<float>(s.width),
                                                 static_cast<float>(s.height),
                                                 s.dpi / VirtualInput::kMillimetresPerInch);
        Vector2 gas = Millimetres(rects[2], s.dpi);
        EXPECT_NEAR(gas.x, 17, 0.01) << s.what;
        EXPECT_NEAR(gas.y, 24, 0.01) << s.what;
        // Gas sits 6 mm from the lower right corner; Left 6 mm from the lower left.
        EXPECT_NEAR((s.width - rects[2].xMax()) * 25.4f / s.dpi, 6, 0.01) << s.what;
        EXPECT_NEAR(rects[0].x * 25.4f / s.dpi, 6, 0.01) << s.what;
        // y is counted upwards from the lower edge of the screen, so this is the gap below Left.
        EXPECT_NEAR(rects[0].y * 25.4f / s.dpi, 6, 0.01) << s.what;
    }
}

TEST(ControlPlacement, OnAScreenTooSmallForThemTheControlsShrinkTogetherWithoutOverlapping) {
    auto layout = GameLayout("car");
    // 50 x 38 mm: the left and right groups (44 mm each at full size) cannot both fit.
    const float w = 320, h = 240, ppm = 160 / 25.4f;
    auto rects = VirtualInput::PlaceControls(layout, w, h, ppm);
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_GE(rects[i].x, 0);
        EXPECT_LE(rects[i].xMax(), w);
        EXPECT_GE(rects[i].y, 0);
        EXPECT_LE(rects[i].yMax(), h);
        // Every pair is tested once. Rectangles that only share an edge pass, as their
        // intersection has no area.
        for (size_t k = i + 1; k < rects.size(); ++k) {
            Rect both = rects[i].Intersect(rects[k]);
            EXPECT_FALSE(both.width > 0 && both.height > 0) << layout[i].name << layout[k].name;
        }
    }
    // The same factor for all: the proportions of the layout are kept.
    EXPECT_NEAR(rects[2].height / rects[2].width, 24.0f / 17.0f, 1e-4);
    // Left and Gas are equally wide at full size, so a common factor keeps the ratio at 1. The
    // line below shows that shrinking took place: 17 mm would be about 107 pixels here.
    EXPECT_NEAR(rects[0].width / rects[2].width, 1, 1e-4);
    EXPECT_LT(rects[0].width, 17 * ppm);
}

// Every layout's controls, the car levels' pedals and the pause button at the top right, as
// a level shows them: no two overlap and all lie on the screen, on phones, tablets and
// desktop windows (with and without a reported dpi).
struct LevelScreen {
    const char* what;
    int width, height;
    float dpi;  // 0: not reported
};

class ControlsApartTest : public CarTest, public ::testing::WithParamInterface<LevelScreen> {
  protected:
    // The rectangles a level with these on-screen controls shows, by name, the pause
    // button's among them.
    std::vector<std::pair<std::string, Rect>> Shown(const std::string& layout) {
        const LevelScreen& s = GetParam();
        eng().SetScreenSize(s.width, s.height);
        if (s.dpi > 0) eng().SetScreenDpi(s.dpi);
        nlohmann::json objects = {{{"name", "Pause"}, {"prefab", "prefabs/pause.json"}}};
        if (layout == "pedals")
            objects.push_back({{"name", "Pedals"}, {"prefab", "prefabs/pedals.json"}});
        else
            objects.push_back(
                {{"name", "Touch"},
                 {"components",
                  {{{"type", "VirtualControls"}, {"layout", layout}, {"startShown", true}}}}});
        LoadText(nlohmann::json{{"objects", objects}}.dump());
        Steps(1);
        std::vector<std::pair<std::string, Rect>> shown;
        shown.emplace_back(
            "Pause Button",
            engine::Find("Pause/Pause Button")->GetComponent<engine::RectLayout>()->screenRect());
        if (layout == "pedals") {
            for (const char* name : {"LeftPedal", "RightPedal", "BrakePedal", "GasPedal"})
                shown.emplace_back(name, pedal(name).screenRect());
        } else {
            VirtualControls* controls = VirtualControls::live().back();
            for (const auto& spec : GameLayout(layout))
                shown.emplace_back(spec.name, controls->ControlRect(spec.name));
        }
        return shown;
    }
};

TEST_P(ControlsApartTest, NoTwoControlsOfAnyLayoutOverlapAndAllAreOnTheScreen) {
    std::ifstream in(kLayouts);
    std::vector<std::string> layouts = {"pedals"};
    const nlohmann::json file = nlohmann::json::parse(in);
    for (auto& [name, controls] : file.at("layouts").items())
        layouts.push_back(name);
    const auto w = static_cast<float>(GetParam().width), h = static_cast<float>(GetParam().height);
    for (const std::string& layout : layouts) {
        auto shown = Shown(layout);
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto& [name, r] = shown[i];
            EXPECT_GT(r.width * r.height, 0) << layout << ": " << name << " is not shown";
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.xMax() <= w && r.yMax() <= h)
                << layout << ": " << name << " leaves the screen";
            for (size_t k = 0; k < i; ++k) {
                Rect both = r.Intersect(shown[k].second);
                EXPECT_FALSE(both.width > 0 && both.height > 0)
                    << layout << ": " << name << " overlaps " << shown[k].first;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ControlsApartTest,
                         ::testing::Values(LevelScreen{"Phone2400x1080", 2400, 1080, 439},
                                           LevelScreen{"Phone1600x720", 1600, 720, 269},
                                           LevelScreen{"Tablet2048x1536", 2048, 1536, 264},
                                           LevelScreen{"Tablet2560x1600", 2560, 1600, 299},
                                           LevelScreen{"Window1280x720", 1280, 720, 0},
                                           LevelScreen{"Window2400x1080", 2400, 1080, 0},
                                           LevelScreen{"Desktop1920x1080", 1920, 1080, 96}),
                         [](const auto& info) { return std::string(info.param.what); });

class DpiTest : public CarTest {};

TEST_F(DpiTest, TheReportedDpiIsUsedAndWithoutOneAScreenIs160DpiPer720Pixels) {
    EXPECT_EQ(VirtualInput::dpi(), 160);  // 1280 x 720, nothing reported
    eng().SetScreenSize(2400, 1080);
    // 160 * 1080 / 720 = 240: the shorter side sets the guess, and the width of 2400 plays no
    // part.
    EXPECT_EQ(VirtualInput::dpi(), 240);
    eng().SetScreenDpi(439);
    // A reported value replaces the guess whatever the screen size.
    EXPECT_EQ(VirtualInput::dpi(), 439);
    EXPECT_NEAR(VirtualInput::PixelsPerMillimetre(), 439 / 25.4f, 1e-4);
}

// ------------------------------------------------------------------ fingers

// The car layout in a scene, on a 1280 x 720 screen at 160 dpi (6.3 pixels a millimetre).
class TouchTest : public CarTest {
  protected:
    void SetUp() override {
        CarTest::SetUp();
        LoadScene("car");
    }
    void LoadScene(const std::string& layout, bool startShown = false) {
        LoadText(nlohmann::json{
            {"objects",
             {{{"name", "Controls"},
               {"components",
                {{{"type", "VirtualControls"}, {"layout", layout}, {"startShown", startShown}}}}}}}}
                     .dump());
        Steps(1);
        // Taken anew after each load, as a test may load a second layout over the one from SetUp.
        // The newest component is the last in the list; a pointer or rectangle kept from before
        // belongs to the old layout.
        controls = VirtualControls::live().back();
    }
    // Also works while the controls are hidden, which they are before the first touch in most of
    // these tests.
    Vector2 At(const char* control) const { return controls->ControlRect(control).center(); }
    float Axis(const char* name) const { return VirtualInput::GetAxis(name); }
    engine::Color FaceColor(const char* control) const {
        // Each control's face is a child of "Touch Controls", named after the control in the
        // layout.
        auto* t =
            engine::Find("Controls")->transform().Find(std::string("Touch Controls/") + control);
        return t->object().GetComponent<engine::ScreenTexture>()->color;
    }
    VirtualControls* controls = nullptr;
};

TEST_F(TouchTest, AFingerOnAButtonMovesItsAxisLikeAKeyAndLiftingItLetsGo) {
    Touch(0, TouchPhase::Began, At("Gas"));
    Steps(1);
    EXPECT_NEAR(Axis("Vertical"), 4 * 0.02f, 1e-5) << "4 units a second, from 0";
    // One step is 0.02 s and adds 0.08, so the full range takes 12.5 steps. Sixteen steps would
    // give 1.28, and the exact 1 shows that the axis stops at its end.
    Steps(15);
    EXPECT_EQ(Axis("Vertical"), 1);
    Touch(0, TouchPhase::Ended, At("Gas"));
    Steps(1);
    EXPECT_NEAR(Axis("Vertical"), 1 - 4 * 0.02f, 1e-5);
    Steps(15);
    EXPECT_EQ(Axis("Vertical"), 0);
}

TEST_F(TouchTest, EveryFingerCountsAndAHeldControlIsLit) {
    Touch(0, TouchPhase::Began, At("Left"));
    Touch(1, TouchPhase::Began, At("Gas"));
    Steps(20);
    EXPECT_EQ(Axis("Horizontal"), -1);
    EXPECT_EQ(Axis("Vertical"), 1);
    auto layout = GameLayout("car");
    // The layout is read again from the file, so the colours on screen are compared with what the
    // data asks for, not with numbers copied into the test.
    EXPECT_EQ(FaceColor("Left"), layout[0].litColor);
    EXPECT_EQ(FaceColor("Gas"), layout[2].litColor);
    EXPECT_EQ(FaceColor("Right"), layout[1].color);
    // Both pedals at once cancel out, as both arrow keys do.
    Touch(2, TouchPhase::Began, At("Brake"));
    Steps(20);
    EXPECT_EQ(Axis("Vertical"), 0);
}

TEST_F(TouchTest, AFingerSlidingFromLeftToRightSteersTheOtherWay) {
    Touch(0, TouchPhase::Began, At("Left"));
    Steps(20);
    EXPECT_EQ(Axis("Horizontal"), -1);
    Touch(0, TouchPhase::Moved, At("Right"));
    Steps(1);
    EXPECT_TRUE(controls->Held("Right"));
    EXPECT_FALSE(controls->Held("Left"));
    // A plain ramp from -1 would stand at -0.92 after this step. On a change of direction the axis
    // drops to 0 first and then adds its 0.08.
    EXPECT_NEAR(Axis("Horizontal"), 4 * 0.02f, 1e-5) << "through the middle at once";
    Touch(0, TouchPhase::Moved, {640, 360});  // off every control
    Steps(20);
    EXPECT_EQ(Axis("Horizontal"), 0);
}

TEST_F(TouchTest, AStickFollowsItsFingerWhereverItWandersUntilItLifts) {
    LoadScene("bike");
    Rect pad = controls->ControlRect("Steer");
    Vector2 c = pad.center();
    Touch(0, TouchPhase::Began, c);
    Steps(1);
    EXPECT_EQ(Axis("Horizontal"), 0);
    Touch(0, TouchPhase::Moved, controls->StickPoint("Steer", 0.5f));
    Steps(1);
    EXPECT_NEAR(Axis("Horizontal"), 0.5f, 0.01f);
    Touch(0, TouchPhase::Moved, {c.x - pad.width * 3, c.y + pad.height * 3});  // far outside
    Steps(1);
    EXPECT_EQ(Axis("Horizontal"), -1);
    EXPECT_TRUE(controls->Held("Steer"));
    Touch(0, TouchPhase::Ended, {c.x - pad.width * 3, c.y});
    Steps(1);
    EXPECT_EQ(Axis("Horizontal"), 0);
    // A finger that slides onto the stick from elsewhere does not take it.
    Touch(1, TouchPhase::Began, {640, 360});
    Steps(1);
    Touch(1, TouchPhase::Moved, {c.x + pad.width / 4, c.y});
    Steps(1);
    EXPECT_EQ(Axis("Horizontal"), 0);
}

// The bike's stick under a thumb: its middle is where the thumb lands (so landing off the
// pad's centre steers nothing), the layout's reach of roll reads full either way from
// there, and the reading bends so a small roll steers little.
TEST_F(TouchTest, TheBikesStickTakesItsMiddleFromTheThumbAndSteersFinelyNearIt) {
    LoadScene("bike");
    const VirtualInput::ControlSpec spec = GameLayout("bike")[0];
    ASSERT_TRUE(spec.originAtTouch);
    ASSERT_GT(spec.curve, 1);
    const Rect pad = controls->ControlRect("Steer");
    const float reach = spec.reach / spec.size.x * pad.width;  // pixels
    ASSERT_LT(reach, pad.width / 2) << "full before the pad's edge";
    const Vector2 landed{pad.x + pad.width * 0.8f, pad.center().y + pad.height * 0.2f};
    Touch(0, TouchPhase::Began, landed);
    Steps(1);
    EXPECT_EQ(Axis("Horizontal"), 0) << "landing off-centre";
    struct Roll {
        float pixels, reads;
    };
    for (Roll r : {Roll{reach, 1}, Roll{-reach, -1}, Roll{reach / 2, std::pow(0.5f, spec.curve)},
                   Roll{-reach / 4, -std::pow(0.25f, spec.curve)}, Roll{reach * 3, 1}}) {
        Touch(0, TouchPhase::Moved, {landed.x + r.pixels, landed.y});
        Steps(1);
        EXPECT_NEAR(Axis("Horizontal"), r.reads, 0.01f) << r.pixels << " px from the landing";
    }
    EXPECT_LT(std::pow(0.5f, spec.curve), 0.4f) << "half the roll steers well under half";
    Touch(0, TouchPhase::Ended, landed);
    Steps(1);
    EXPECT_EQ(Axis("Horizontal"), 0);
    // The next thumb makes its own middle.
    Touch(1, TouchPhase::Began, {pad.x + pad.width * 0.2f, pad.center().y});
    Steps(1);
    EXPECT_EQ(Axis("Horizontal"), 0);
}

// Reads "Horizontal" in every physics step.
class StepAxisReader final : public engine::Component {
  public:
    static inline float last = 0;
    static inline int steps = 0;
    void FixedTick() override {
        last = VirtualInput::GetAxis("Horizontal");
        ++steps;
    }
};

// A thumb that lands in a frame with no physics step and rolls on in the next reaches the
// physics steps already moved: they still take its middle from where it landed, as the
// frame's readers do, so a bike steered in fixed steps reads what the thumb shows.
TEST_F(TouchTest, TheStepsTakeTheSticksMiddleFromWhereTheThumbLanded) {
    LoadScene("bike");
    engine::Find("Controls")->AddComponent<StepAxisReader>();
    StepAxisReader::steps = 0;
    const VirtualInput::ControlSpec spec = GameLayout("bike")[0];
    const Rect pad = controls->ControlRect("Steer");
    const float reach = spec.reach / spec.size.x * pad.width;
    const Vector2 landed{pad.x + pad.width * 0.3f, pad.center().y};
    Touch(0, TouchPhase::Began, landed);
    Step(1, 1.0f / 60);  // after a whole step: this frame has none
    ASSERT_EQ(StepAxisReader::steps, 0);
    Touch(0, TouchPhase::Moved, {landed.x + reach / 2, landed.y});
    Step(2, 1.0f / 60);
    ASSERT_GT(StepAxisReader::steps, 0);
    EXPECT_NEAR(Axis("Horizontal"), std::pow(0.5f, spec.curve), 0.01f);
    EXPECT_NEAR(StepAxisReader::last, std::pow(0.5f, spec.curve), 0.01f);
}

// Reads "reset" every frame, and counts what it saw.
class ResetReader final : public engine::Component {
  public:
    // Static, so the test can read them without holding the component. They outlive the scene and
    // the test, so SetUp has to zero them before each run.
    static inline int presses = 0, releases = 0;
    void Tick() override {
        presses += VirtualInput::GetButtonDown("reset") ? 1 : 0;
        releases += VirtualInput::GetButtonUp("reset") ? 1 : 0;
    }
};

// Reads it every physics step instead: a frame may have none, or several.
class StepResetReader final : public engine::Component {
  public:
    static inline int presses = 0;
    // GetButtonDown has to answer for the physics step here, not for the frame: several steps in
    // one frame must not count a press twice, and a frame without a step must not lose it.
    void FixedTick() override { presses += VirtualInput::GetButtonDown("reset") ? 1 : 0; }
};

class ResetButtonTest : public TouchTest, public ::testing::WithParamInterface<float> {
  protected:
    void SetUp() override {
        TouchTest::SetUp();
        // The base SetUp has loaded the car layout, which is replaced here because the tests need
        // the bike's Reset button. The readers are added afterwards, so they join the scene that
        // stays.
        LoadScene("bike");
        engine::Find("Controls")->AddComponent<ResetReader>();
        engine::Find("Controls")->AddComponent<StepResetReader>();
        ResetReader::presses = ResetReader::releases = StepResetReader::presses = 0;
    }
};

TEST_P(ResetButtonTest, APressIsSeenOnceInItsFrameAndATapInsideOneFrameCounts) {
    const float dt = GetParam();
    Touch(0, TouchPhase::Began, At("Reset"));
    Step(1, dt);
    EXPECT_EQ(ResetReader::presses, 1);
    EXPECT_TRUE(VirtualInput::GetButton("reset"));
    Step(5, dt);
    EXPECT_EQ(ResetReader::presses, 1) << "held, not pressed again";
    Touch(0, TouchPhase::Ended, At("Reset"));
    Step(1, dt);
    EXPECT_EQ(ResetReader::releases, 1);
    EXPECT_FALSE(VirtualInput::GetButton("reset"));
    // Down and up between two frames: a press all the same, released the frame after.
    Touch(1, TouchPhase::Began, At("Reset"));
    // Both events arrive before the next frame. That frame reports the press, bringing the total
    // to 2, and the one after it reports the release.
    Touch(1, TouchPhase::Ended, At("Reset"));
    Step(1, dt);
    EXPECT_EQ(ResetReader::presses, 2);
    Step(1, dt);
    EXPECT_EQ(ResetReader::releases, 2);
    // The key does the same through the engine's binding.
    eng().input().KeyDown("r");
    Step(1, dt);
    EXPECT_EQ(ResetReader::presses, 3);
    // A 120 Hz frame lasts 8.3 ms and may contain no 20 ms step. Three of them last 25 ms, so at
    // least one step has run by the time its count is read.
    Step(3, dt);
    EXPECT_EQ(StepResetReader::presses, 3) << "each press reaches one physics step too";
}

TEST_P(ResetButtonTest, EveryTapReachesOnePhysicsStepWhetherOrNotItsFrameHadOne) {
    const float dt = GetParam();
    // Three frames apart, the taps fall at every phase of the 0.02 s step, frames with no
    // step among them, and never two between the same two steps.
    for (int i = 0; i < 8; ++i) {
        // A new finger number for each tap, so no tap can be taken for a continuation of the last.
        Touch(10 + i, TouchPhase::Began, At("Reset"));
        Touch(10 + i, TouchPhase::Ended, At("Reset"));
        Step(3, dt);
    }
    // Leaves time for a press still waiting for its physics step before the totals are compared.
    Step(3, dt);
    EXPECT_EQ(ResetReader::presses, 8);
    EXPECT_EQ(StepResetReader::presses, 8);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, ResetButtonTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             return info.param < 0.01f ? "At120Hz" : "At60Hz";
                         });

TEST_F(TouchTest, TheControlsComeUpWithAFingerAndGoAwayWhenKeysDrive) {
    auto* canvas = engine::Find("Controls")->transform().Find("Touch Controls");
    ASSERT_NE(canvas, nullptr);
    EXPECT_FALSE(controls->shown());
    EXPECT_FALSE(canvas->object().activeSelf());
    // The middle of the screen is off every control: any touch brings them up, not just one on a
    // button.
    Touch(0, TouchPhase::Began, {640, 360});
    Steps(1);
    EXPECT_TRUE(controls->shown());
    EXPECT_TRUE(canvas->object().activeSelf());
    Touch(0, TouchPhase::Ended, {640, 360});
    eng().input().KeyDown("up");
    Steps(1);
    EXPECT_FALSE(controls->shown());
    EXPECT_FALSE(canvas->object().activeSelf());

    // The key is let go first, since a key still down could hide the controls of the new scene.
    // Here they are up without any touch because of startShown.
    eng().input().KeyUp("up");
    LoadScene("car", true);
    EXPECT_TRUE(controls->shown());
}

TEST_F(TouchTest, KeysAndFingersFeedTheSameAxisAndTheFurtherFromTheMiddleWins) {
    eng().input().SetDeviceAxis("Horizontal", 0.5f);
    Steps(1);
    EXPECT_EQ(Axis("Horizontal"), 0.5f);
    Touch(0, TouchPhase::Began, At("Left"));
    // More than the 12.5 steps the finger needs for -1, with the device still at 0.5. The larger
    // magnitude is taken whole: a sum would have given -0.5.
    Steps(30);
    EXPECT_EQ(Axis("Horizontal"), -1);
}

}  // namespace
