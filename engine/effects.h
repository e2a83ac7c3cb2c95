// Small visual effects drawn in the world: puffs of particles (tyre smoke, dust, a splash)
// and skid marks, trails of quads on the ground that fade. Both keep their particles and
// quads in fixed-size rings made when the component wakes, so a frame in steady state
// allocates nothing. What is drawn is handed to the renderer with the frame (step 8), kept
// within the current quality level's budget (QualityLevel::particles, ::skidMarks); a
// level whose budget is 0 neither makes nor draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/listed.h"
#include "engine/math.h"
#include "engine/reflect.h"

namespace engine {

// Billboard puffs in world space. Game code calls Emit; the system moves and fades them
// in its own Tick (game time: they hold while the game is paused). Each particle grows
// from startSize to endSize and fades from the colour's alpha to nothing over its life.
class ParticleSystem : public ListedComponent<ParticleSystem> {
  public:
    static void Reflect(TypeBuilder<ParticleSystem>& t);

    int maxParticles = 64;  // the ring's size; a full ring replaces its oldest particle
    float lifetime = 1;     // seconds
    float startSize = 0.3f, endSize = 1.2f;  // metres across
    Color color{0.8f, 0.78f, 0.74f, 0.6f};   // alpha: at birth
    float spread = 0.6f;                     // m/s of random velocity added to each
    Vector3 gravity;                         // m/s², world; e.g. [0, -9.8, 0] for spray
    float drag = 1.5f;                       // per second, slows a particle down

    struct Particle {
        Vector3 position, velocity;
        float age = 0, life = 0;  // seconds; dead once age >= life
    };

    // Makes `count` particles at `position` (world) moving at `velocity` plus the spread.
    // Nothing when the quality level has no particle budget.
    void Emit(Vector3 position, Vector3 velocity, int count = 1);
    // Particles alive now.
    int aliveCount() const;
    // Every slot of the ring, alive or not (age >= life).
    const std::vector<Particle>& particles() const { return ring_; }
    // A particle's size (metres) and colour now.
    float SizeOf(const Particle& p) const;
    Color ColorOf(const Particle& p) const;

    void Init() override;
    void Tick() override;

  private:
    std::vector<Particle> ring_;
    size_t next_ = 0;
    uint32_t seed_ = 0x9e3779b9u;  // its own sequence: effects never move the game's Random
};

// Trails of quads lying on the ground, one strip per id (a car's four wheels: 0..3). A
// strip grows by AddPoint as its wheel slides and ends with EndStrip; each quad holds for
// holdSeconds, then fades out over fadeSeconds (game time). Quads live in a ring of
// maxQuads: once it is full the oldest quad goes first.
class SkidMarks : public ListedComponent<SkidMarks> {
  public:
    static void Reflect(TypeBuilder<SkidMarks>& t);

    int maxQuads = 256;
    float width = 0.22f;      // metres across a mark
    float minSpacing = 0.3f;  // metres between the points of a strip
    float maxGap = 2;         // metres: a longer step (a respawn) starts a new strip
    float holdSeconds = 6;    // game time at full strength
    float fadeSeconds = 4;    // then fading to nothing
    Color color{0.06f, 0.06f, 0.06f, 0.7f};
    static constexpr int kStrips = 8;

    struct Quad {
        Vector3 corners[4];  // world, around the quad
        float born = 0;      // the component's clock at its making, seconds
        float strength = 0;  // 0..1, times the colour's alpha
        bool used = false;
    };

    // Extends strip `strip` (0 .. kStrips - 1) to `point` on a surface facing `normal`;
    // `strength` 0..1 shades the new quad. Nothing when the quality level has no budget.
    void AddPoint(int strip, Vector3 point, Vector3 normal, float strength = 1);
    // The strip's next point starts a new trail.
    void EndStrip(int strip);
    // Quads still showing.
    int visibleCount() const;
    const std::vector<Quad>& quads() const { return ring_; }
    // How strong the quad shows now: 0 once faded.
    float AlphaOf(const Quad& q) const;
    float clock() const { return clock_; }

    void Init() override;
    void Tick() override;

  private:
    struct Strip {
        bool open = false, edged = false;
        Vector3 last, left, right;  // the last point and its two edge corners (once edged)
    };
    Strip strips_[kStrips];
    std::vector<Quad> ring_;
    size_t next_ = 0;
    float clock_ = 0;
};

}  // namespace engine
