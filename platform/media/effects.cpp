// Particles and skid marks: their rings, how they move and fade, and what of them the
// frame hands to the renderer.
#include "engine/effects.h"

#include <algorithm>

#include "engine/rendering.h"
#include "engine/time.h"
#include "platform/media/media.h"

namespace engine {

namespace {
// Uniform in [-1, 1] from a small xorshift generator.
float Signed(uint32_t& s) {
    // The state must not be 0: shifts and xors would keep it 0, and every result would be -1.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The top 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, so the
    // result reaches -1 but stays just below 1.
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

int Budget(int QualityLevel::*which) {
    // Reads the current quality level on each call, so a change of level counts from the next Emit
    // or AddPoint.
    return QualitySettings::current().*which;
}
}  // namespace

// ------------------------------------------------------------------ particles

void ParticleSystem::Reflect(TypeBuilder<ParticleSystem>& t) {
    t.Field("maxParticles", &ParticleSystem::maxParticles,
            "Particles alive at once; the oldest goes when more are made")
        .Range(1, 4096)
        .Field("lifetime", &ParticleSystem::lifetime, "Seconds each lives")
        .Range(0.01, 60)
        .Field("startSize", &ParticleSystem::startSize, "Metres across at birth")
        .Field("endSize", &ParticleSystem::endSize, "Metres across at the end of its life")
        .Field("color", &ParticleSystem::color, "Colour; alpha at birth, fading to 0")
        .Field("spread", &ParticleSystem::spread, "m/s of random velocity added to each")
        .Field("gravity", &ParticleSystem::gravity, "m/s², world")
        .Field("drag", &ParticleSystem::drag, "Per second: slows the particles down");
}

void ParticleSystem::Init() {
    // The ring gets its size here, and Emit and Tick work with that size; a later change of
    // maxParticles does nothing until Init runs again. At least one slot is made.
    ring_.assign(static_cast<size_t>(std::max(1, maxParticles)), Particle{});
    next_ = 0;
}

void ParticleSystem::Emit(Vector3 position, Vector3 velocity, int count) {
    if (ring_.empty() || Budget(&QualityLevel::particles) <= 0) return;
    // More than the ring holds would only write over the ones just made.
    count = std::min(count, static_cast<int>(ring_.size()));
    for (int i = 0; i < count; ++i) {
        Particle& p = ring_[next_];
        // Slots are filled in turn, so once the ring is full the next one holds the oldest
        // particle. With 4 slots, slot 3 is followed by slot 0.
        next_ = (next_ + 1) % ring_.size();
        Vector3 jitter{Signed(seed_), Signed(seed_), Signed(seed_)};
        p.position = position;
        // Each axis gets its own offset of up to `spread`, so the random velocities fill a cube,
        // not a sphere.
        p.velocity = velocity + jitter * spread;
        // Age 0 brings the slot to life whatever it held before. The life set below is 0.6 to 1
        // times `lifetime`: 1.2 to 2 s for a lifetime of 2.
        p.age = 0;
        // A little spread in life too, so a puff does not vanish all at one instant.
        p.life = lifetime * (0.8f + 0.2f * Signed(seed_));
    }
}

void ParticleSystem::Tick() {
    float dt = Time::deltaTime();
    if (dt <= 0) return;
    // Dividing, rather than multiplying by 1 - drag * dt, keeps the factor above 0 for any drag of
    // 0 or more. Drag 4 over 0.5 s gives 1/3, where the other form would give -1 and turn the
    // particle round.
    float slow = 1.0f / (1.0f + drag * dt);
    for (Particle& p : ring_) {
        // A dead particle stays in its slot, unmoved, until Emit writes over it.
        if (p.age >= p.life) continue;
        p.age += dt;
        p.velocity = (p.velocity + gravity * dt) * slow;
        p.position += p.velocity * dt;
    }
}

int ParticleSystem::aliveCount() const {
    return static_cast<int>(std::count_if(ring_.begin(), ring_.end(),
                                          [](const Particle& p) { return p.age < p.life; }));
}

float ParticleSystem::SizeOf(const Particle& p) const {
    // A life of 0 counts as already over, which avoids dividing by zero.
    float t = p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1.0f;
    return startSize + (endSize - startSize) * t;
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    float t = p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1.0f;
    Color c = color;
    // Fades in a straight line: an alpha of 0.8 is 0.6 after a quarter of the life.
    c.a *= 1 - t;
    return c;
}

// ------------------------------------------------------------------ skid marks

void SkidMarks::Reflect(TypeBuilder<SkidMarks>& t) {
    t.Field("maxQuads", &SkidMarks::maxQuads, "Quads kept; the oldest goes when more are made")
        .Range(1, 16384)
        .Field("width", &SkidMarks::width, "Metres across a mark")
        .Field("minSpacing", &SkidMarks::minSpacing, "Metres between a strip's points")
        .Field("maxGap", &SkidMarks::maxGap, "Metres: a longer step starts a new strip")
        .Field("holdSeconds", &SkidMarks::holdSeconds, "Seconds at full strength")
        .Field("fadeSeconds", &SkidMarks::fadeSeconds, "Seconds fading out after that")
        .Field("color", &SkidMarks::color, "Colour; alpha at full strength");
}

void SkidMarks::Init() {
    ring_.assign(static_cast<size_t>(std::max(1, maxQuads)), Quad{});
    next_ = 0;
    // Quads store their birth time on this clock, so it restarts together with the ring.
    clock_ = 0;
}

void SkidMarks::Tick() {
    // Moving one clock ages all the quads at once; AlphaOf works out each fade when asked.
    clock_ += Time::deltaTime();
}

void SkidMarks::EndStrip(int strip) {
    // Only closes the strip: its quads stay and fade, and the next AddPoint starts a new trail.
    if (strip >= 0 && strip < kStrips) strips_[strip].open = false;
}

void SkidMarks::AddPoint(int strip, Vector3 point, Vector3 normal, float strength) {
    if (strip < 0 || strip >= kStrips || ring_.empty()) return;
    // Closing the strip here keeps a later mark from joining up with the point before the budget
    // ran out.
    if (Budget(&QualityLevel::skidMarks) <= 0) return EndStrip(strip);
    Strip& s = strips_[strip];
    Vector3 step = point - s.last;
    float length = step.Length();
    // `last` stays where it was, so short steps add up. With a spacing of 0.25 m and steps of 0.1
    // m along a line, the third step lays a quad.
    if (s.open && length < minSpacing) return;
    if (!s.open || length > maxGap) {
        // A new trail: its first edge is laid once the second point gives the direction.
        s = {true, false, point, point, point};
        return;
    }
    // Sideways along the ground, at right angles to the travel, and half a width long; normalizing
    // makes the length of `normal` irrelevant.
    Vector3 across = Cross(normal, step).Normalized() * (width * 0.5f);
    // The first quad has no earlier edge to join, so its rear edge is laid at the previous point
    // in the direction of this step.
    if (!s.edged) s.left = s.last - across, s.right = s.last + across;
    Vector3 left = point - across, right = point + across;
    Quad& q = ring_[next_];
    next_ = (next_ + 1) % ring_.size();
    // The corners go round the quad: rear left, front left, front right, rear right.
    q.corners[0] = s.left;
    q.corners[1] = left;
    q.corners[2] = right;
    q.corners[3] = s.right;
    q.born = clock_;
    q.strength = std::clamp(strength, 0.0f, 1.0f);
    q.used = true;
    // The front edge becomes the next quad's rear edge, so the strip has no gaps where it bends.
    s = {true, true, point, left, right};
}

float SkidMarks::AlphaOf(const Quad& q) const {
    if (!q.used) return 0;
    float age = clock_ - q.born;
    // With 10 s of hold and 5 s of fade, a quad aged 12 s is at 1 - 2/5 = 0.6. With no fade time
    // it vanishes as the hold ends.
    float fade = age <= holdSeconds ? 1.0f
                 : fadeSeconds > 0  ? 1.0f - (age - holdSeconds) / fadeSeconds
                                    : 0.0f;
    return std::max(0.0f, fade) * q.strength * color.a;
}

int SkidMarks::visibleCount() const {
    return static_cast<int>(
        std::count_if(ring_.begin(), ring_.end(), [&](const Quad& q) { return AlphaOf(q) > 0; }));
}

// ------------------------------------------------------------------ the frame

void MediaSystem::GatherEffects(RenderFrame& f) {
    // Negative budgets become 0 before the cast, which would otherwise turn them into huge sizes.
    const size_t particleBudget = static_cast<size_t>(std::max(0, f.quality->particles));
    const size_t markBudget = static_cast<size_t>(std::max(0, f.quality->skidMarks));
    // Room for the whole budget at once, so a frame that first shows smoke allocates
    // nothing (once per budget, when the level changes).
    f.particles.clear();
    if (f.particles.capacity() < particleBudget) f.particles.reserve(particleBudget);
    f.marks.clear();
    if (f.marks.capacity() < markBudget) f.marks.reserve(markBudget);
    for (ParticleSystem* s : Live<ParticleSystem>())
        for (const ParticleSystem::Particle& p : s->particles()) {
            // The budget is shared by all systems, and those earlier in the live list take theirs
            // first. The break leaves one system only, but a full list stops each later one at its
            // first particle.
            if (f.particles.size() >= particleBudget) break;
            if (p.age < p.life) f.particles.push_back({p.position, s->SizeOf(p), s->ColorOf(p)});
        }
    for (SkidMarks* m : Live<SkidMarks>())
        for (const SkidMarks::Quad& q : m->quads()) {
            if (f.marks.size() >= markBudget) break;
            float alpha = m->AlphaOf(q);
            // Skipped before anything is added, so unused and faded quads take none of the budget.
            if (alpha <= 0) continue;
            MarkDraw& d = f.marks.emplace_back();
            std::copy(std::begin(q.corners), std::end(q.corners), std::begin(d.corners));
            // AlphaOf already includes the colour's own alpha, so it replaces that alpha instead
            // of multiplying it.
            d.color = {m->color.r, m->color.g, m->color.b, alpha};
        }
}

}  // namespace engine
