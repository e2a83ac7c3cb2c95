// The speed-dependent edge blur, as the recording renderer sees it: the blur share from the
// camera's speed along its view (forwards or backwards, never sideways), the speed limits
// and radii kept in range, the first step measured from the origin, the shader's values and
// keywords, the accumulation image seeded anew at a new size, and the effect switching
// itself off where it cannot run.
#include <gmock/gmock.h>

#include "engine/dump.h"
#include "engine/rendering.h"
#include "engine/time.h"
#include "tests/vehicle/car_fixture.h"
#include "vehicle/MotionBlurEdge.h"

using engine::Vector3;
using nlohmann::json;

namespace {

// Moves its object at a steady velocity every physics step, as a camera on a car moves.
class Dolly final : public engine::Component {
  public:
    Vector3 velocity;
    void FixedTick() override {
        transform().SetPosition(transform().position() + velocity * engine::Time::deltaTime());
    }
};

class EdgeBlurTest : public testing_support::CarTest {
  protected:
    // A camera at `position` looking along +z with the effect (fields as in a scene file).
    MotionBlurEdge& Load(json fields = json::object(), Vector3 position = {}) {
        fields["type"] = "MotionBlurEdge";
        LoadText(json{{"objects",
                       {{{"name", "Cam"},
                         {"tag", "MainCamera"},
                         {"position", {position.x, position.y, position.z}},
                         {"components", {{{"type", "Camera"}}, fields}}}}}}
                     .dump());
        return *engine::Find("Cam")->GetComponent<MotionBlurEdge>();
    }
    // The draw through the effect's shader in the last frame (fails the test if none).
    const engine::RecordingRenderer::BlitDraw* BlurDraw() const {
        for (auto& b : media.renderer.frame().blits)
            if (b.shader == "MotionBlurEdge") return &b;
        ADD_FAILURE() << "no draw through the edge-blur shader";
        return nullptr;
    }
    float AccumOrig() const {
        auto* b = BlurDraw();
        return b ? b->properties["_AccumOrig"].get<float>() : -1;
    }
    static float SpeedFactor(const MotionBlurEdge& e) {
        json state = json::object();
        engine::DumpWriter w(state);
        e.DumpState(w);
        return state["speedFactor"];
    }
};

struct SpeedCase {
    Vector3 velocity;  // m/s; the camera looks along +z
    float speedFactor, accumOrig;
};

class EdgeBlurSpeedTest : public EdgeBlurTest, public ::testing::WithParamInterface<float> {};

TEST_P(EdgeBlurSpeedTest, TheBlurFollowsTheSpeedAlongTheViewOnly) {
    const float dt = GetParam();
    const SpeedCase cases[] = {
        {{0, 0, 35}, 0.5f, 0.6f}, {{0, 0, 10}, 0, 1},    {{0, 0, 5}, 0, 1},
        {{0, 0, 60}, 1, 0.2f},    {{0, 0, 90}, 1, 0.2f}, {{0, 0, -35}, 0.5f, 0.6f},
        {{35, 0, 0}, 0, 1},       {{0, -35, 0}, 0, 1},   {{30, 0, 35}, 0.5f, 0.6f},
    };
    for (const SpeedCase& c : cases) {
        MotionBlurEdge& blur = Load();
        engine::Find("Cam")->AddComponent<Dolly>().velocity = c.velocity;
        Step(static_cast<int>(0.2f / dt), dt);  // past the first step, which starts at the origin
        EXPECT_NEAR(SpeedFactor(blur), c.speedFactor, 1e-3)
            << c.velocity.x << " " << c.velocity.z << " at " << 1 / dt << " Hz";
        EXPECT_NEAR(AccumOrig(), c.accumOrig, 1e-3) << c.velocity.x << " " << c.velocity.z;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, EdgeBlurSpeedTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             return info.param < 0.01f ? "At120Hz" : "At60Hz";
                         });

TEST_F(EdgeBlurTest, SpeedLimitsAreKeptInOrderEveryPhysicsStep) {
    MotionBlurEdge& negative = Load({{"maxSpeed", -5}});
    engine::Find("Cam")->AddComponent<Dolly>().velocity = {0, 0, 35};
    Step(10, 0.02f);
    EXPECT_EQ(negative.maxSpeed, 0);
    EXPECT_EQ(negative.minSpeed, 0);
    EXPECT_EQ(SpeedFactor(negative), 0);
    EXPECT_EQ(AccumOrig(), 1);

    MotionBlurEdge& crossed = Load({{"minSpeed", 80}, {"maxSpeed", 60}});
    engine::Find("Cam")->AddComponent<Dolly>().velocity = {0, 0, 100};
    Step(10, 0.02f);
    EXPECT_EQ(crossed.minSpeed, 60);
    EXPECT_EQ(SpeedFactor(crossed), 0) << "the blur never starts";
}

TEST_F(EdgeBlurTest, TheFirstPhysicsStepMeasuresFromTheWorldOrigin) {
    MotionBlurEdge& blur = Load({}, {0, 0, 30});  // standing still, 30 m from the origin
    Step(1, 0.02f);
    EXPECT_EQ(SpeedFactor(blur), 1) << "30 m in one step looks like 1500 m/s";
    EXPECT_NEAR(AccumOrig(), 0.2f, 1e-6);
    Step(1, 0.02f);
    EXPECT_EQ(SpeedFactor(blur), 0);
    EXPECT_EQ(AccumOrig(), 1);
}

TEST_F(EdgeBlurTest, TheShaderGetsTheRingTheSizeAndTheKeywordsOfEachRender) {
    MotionBlurEdge& blur = Load({{"centerOffsetX", 0.25f}, {"transitionCurve", 2.5f}});
    Step(1, 0.02f);
    auto* b = BlurDraw();
    ASSERT_NE(b, nullptr);
    // 1280 x 720: radii 0.5 and 0.2 half heights are 180 and 72 pixels.
    std::vector<float> centre = b->properties["_CenterPos"];
    EXPECT_THAT(centre,
                ::testing::Pointwise(::testing::FloatNear(1e-4f),
                                     std::vector<float>{960, 360, 1.0f / 108, 72.0f / 108}));
    EXPECT_EQ(b->properties["_TransitionCurve"], 2.5f);
    EXPECT_EQ(b->globals["_WindowsCorrection"], json::array({1280, 720, 0, 0}));
    EXPECT_THAT(b->globalKeywords, ::testing::Contains("MOTIONBLUREDGE_NORMAL"));
    EXPECT_THAT(b->globalKeywords, ::testing::Not(::testing::Contains("MOTIONBLUREDGE_DEBUG")));
    // The new frame is drawn over the accumulation, which then goes to the screen.
    auto& blits = media.renderer.frame().blits;
    ASSERT_EQ(blits.size(), 3u);  // seeding copy, blur, copy out
    uint64_t accum = blits[0].destinationId;
    EXPECT_EQ(b->destinationId, accum);
    EXPECT_EQ(b->properties["_MainTex"], json({{"texture", accum}}));
    EXPECT_EQ(blits[2].sourceId, accum);
    EXPECT_TRUE(blits[2].toScreen);
    std::vector<std::string> order;
    for (auto& p : blur.material().properties())
        order.push_back(p.name);
    EXPECT_EQ(order, (std::vector<std::string>{"_MainTex", "_AccumOrig", "_CenterPos",
                                               "_TransitionCurve"}));

    blur.debugView = true;
    Step(1, 0.02f);
    EXPECT_THAT(BlurDraw()->globalKeywords, ::testing::Contains("MOTIONBLUREDGE_DEBUG"));
    EXPECT_THAT(BlurDraw()->globalKeywords,
                ::testing::Not(::testing::Contains("MOTIONBLUREDGE_NORMAL")));
}

TEST_F(EdgeBlurTest, RadiiAreKeptBetweenAHundredthAndTenAtEveryRender) {
    MotionBlurEdge& blur = Load({{"endRadius", 20}, {"startRadius", 0}});
    Step(1, 0.02f);
    EXPECT_EQ(blur.endRadius, 10);
    EXPECT_EQ(blur.startRadius, 0.01f);
    // Equal radii would divide by zero: one error line, and a hard edge instead.
    blur.startRadius = blur.endRadius = 0.5f;
    Step(2, 0.02f);
    EXPECT_EQ(errors.size(), 1u);
    std::vector<float> centre = BlurDraw()->properties["_CenterPos"];
    EXPECT_TRUE(std::isfinite(centre[2]) && std::isfinite(centre[3]));
}

TEST_F(EdgeBlurTest, ANewImageSizeSeedsANewAccumulationWithTheCurrentFrame) {
    Load();
    Step(1, 0.02f);
    uint64_t first = media.renderer.frame().blits[0].destinationId;
    Step(1, 0.02f);
    ASSERT_EQ(media.renderer.frame().blits.size(), 2u) << "no seeding while the size holds";
    eng().SetScreenSize(640, 360);
    Step(1, 0.02f);
    auto& blits = media.renderer.frame().blits;
    ASSERT_EQ(blits.size(), 3u);
    EXPECT_EQ(blits[0].shader, "") << "a plain copy of the frame";
    EXPECT_NE(blits[0].destinationId, first);
    EXPECT_EQ(blits[0].destinationWidth, 640);
    EXPECT_EQ(blits[0].destinationHeight, 360);
    EXPECT_EQ(blits[0].sourceId, blits[1].sourceId) << "seeded with the frame being blurred";
    EXPECT_THAT(media.renderer.releasedTextures, ::testing::Contains(first));
}

TEST_F(EdgeBlurTest, SwitchedOffItDropsItsMaterialAndItsAccumulation) {
    MotionBlurEdge& blur = Load();
    Step(1, 0.02f);
    uint64_t accum = media.renderer.frame().blits[0].destinationId;
    ASSERT_TRUE(blur.hasMaterial());
    blur.SetEnabled(false);
    EXPECT_FALSE(blur.hasMaterial());
    EXPECT_THAT(media.renderer.releasedTextures, ::testing::Contains(accum));
    Step(1, 0.02f);
    EXPECT_TRUE(media.renderer.frame().blits.empty());
}

TEST_F(EdgeBlurTest, WithoutItsShaderOrWithoutCameraEffectsTheEffectTurnsItselfOff) {
    MotionBlurEdge& missing = Load({{"shader", "NoSuchBlur"}});
    Step(1, 0.02f);
    EXPECT_FALSE(missing.enabled());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors[0],
        "MotionBlurEdge on \"Cam\": the shader \"NoSuchBlur\" is not there; the effect is off");
    EXPECT_TRUE(media.renderer.frame().blits.empty());

    media.renderer.imageEffects = false;
    MotionBlurEdge& unsupported = Load();
    Step(1, 0.02f);
    EXPECT_FALSE(unsupported.enabled());
    EXPECT_EQ(errors.size(), 1u) << "a device without effects is not a mistake";
    media.renderer.imageEffects = true;
}

}  // namespace
