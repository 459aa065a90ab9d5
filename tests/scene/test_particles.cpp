// Emitters: emission counts, shapes and bounds with a fixed seed, free
// emitters, removal of owners, and pictures of particles drawn with SDL's
// software renderer under the dummy driver.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/files/resource.h"
#include "core/particles/particle_system.h"
#include "scene/particles.h"
#include "scene/scene_draw.h"
#include "scene/scene_elements.h"
#include "script/commands.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;

namespace {

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from seed 12345, so random spawns repeat from run to run.
        particleLayer(registry).random.seed(12345);
        scene.name = atoms().intern("park");
        // owner is an element of the park scene. Its definition carries the particle system and
        // the particles kind bit, which the emitter functions work from.
        owner.scene = &scene;
        owner.definition = &definition;
        owner.name = atoms().intern("ps_fire");
        definition.particleSystem = &system;
        definition.kindBits |= kKindParticles;
    }
    void TearDown() override {
        // TearDown releases the free emitters of this registry, and the destructor releases the
        // element emitters made by emitter(). Tests that build their own registry must release its
        // emitters by hand.
        for (ParticleEmitter*& em : particleLayer(registry).freeEmitters) releaseEmitter(registry, em);
    }

    // An element emitter of that file text, started.
    ParticleEmitter* emitter(const std::string& text, bool looping = true) {
        // The sheet is reset before each load, so options from an earlier text, such as a count or
        // a life, do not carry into the next case.
        system.sheet = ParticleSheet();
        system.loadFromText(text);
        ParticleEmitter* em = createEmitter(registry, owner, looping);
        startEmitter(registry, *em);
        made.push_back(em);
        return em;
    }
    ~Particles() override {
        for (ParticleEmitter*& em : made) releaseEmitter(registry, em);
    }
    // Particles born over ticks at a level (a newborn has aged once).
    int births(ParticleEmitter& em, int ticks, int level = 2) {
        int total = 0;
        for (int i = 0; i < ticks; ++i) {
            advanceEmitter(registry, em, level);
            // A particle of age 1 just after an advance was born on that advance, so each birth is
            // counted exactly once. Births happen at the default level 2, while level 1 only ages
            // the particles.
            for (const Particle& p : em.particles) total += p.age == 1;
        }
        return total;
    }

    AssetManager manager;
    MParticleSystemAsset system{"data/_interface/particles/fire.particles", &manager};
    SceneRegistry registry;
    Scene scene;
    ElementDefinition definition;
    Element owner;
    std::vector<ParticleEmitter*> made;
};

TEST_F(Particles, EmissionCountsOverOneSecond) {
    struct Case {
        const char* text;
        int ticks;
        int births;
    } cases[] = {
        {"E 5\n", 100, 5},          // countdown 20 ticks, one particle each
        {"E 10\nC 3\n", 100, 30},
        {"L 0\n", 100, 0},           // no particle lives
        {"E 10\nZ 5\nC 3\n", 100, 5},  // the second emission stops after 2
        {"E 1000\n", 10, 10},        // rates are held at 100 a second
        {"E 0.01\n", 100, 1},        // and at 0.1
        {"E 50 50\nC 2 2\nQ 0 0 0.5 0\n", 100, 50},  // one-shot emitting for half a second
    };
    // Each case starts a fresh one-shot emitter. For example, E 10 with C 3 emits every 10 ticks,
    // 10 times in 100 ticks, 3 particles each time: 30 births.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParticleEmitter* em = emitter(c.text, false);
        EXPECT_EQ(births(*em, c.ticks), c.births);
    }
}

TEST_F(Particles, TheFirstEmissionAndItsCountdown) {
    ParticleEmitter* em = emitter("E 5\n");
    advanceEmitter(registry, *em, 2);
    EXPECT_EQ(em->particles.size(), 1u);
    // The first emission comes on the first advance, and the next waits 100 / 5 = 20 ticks. With
    // no L line the life is 100 ticks.
    EXPECT_EQ(em->countdown, 20);
    const Particle& p = em->particles[0];
    EXPECT_EQ(p.age, 1);
    EXPECT_EQ(p.life, 100);
}

TEST_F(Particles, StartTimesDelayTheFirstEmission) {
    // Twenty runs draw twenty delays from the range 0.5 to 1 second, which is 50 to 100 ticks,
    // held as a negative clock.
    for (int run = 0; run < 20; ++run) {
        ParticleEmitter* em = emitter("Q 0.5 1\n");
        EXPECT_GE(-em->clock, 50);
        EXPECT_LE(-em->clock, 100);
        // The clock reaches 0 after the delay and emits then.
        const int delay = -em->clock;
        // delay − 1 advances leave the clock at −1 with nothing born. The next advance reaches 0
        // and emits.
        for (int i = 0; i < delay - 1; ++i) advanceEmitter(registry, *em, 2);
        EXPECT_TRUE(em->particles.empty());
        advanceEmitter(registry, *em, 2);
        EXPECT_EQ(em->particles.size(), 1u);
    }
}

TEST_F(Particles, LowLevelsAgeWithoutBirthsAndZeroRestartsTheCycle) {
    ParticleEmitter* em = emitter("E 10\nL 0.5\n");
    for (int i = 0; i < 25; ++i) advanceEmitter(registry, *em, 2);
    const size_t live = em->particles.size();
    // Births come at ticks 1, 11 and 21 with a life of 50 ticks, so all three still live at tick
    // 25.
    EXPECT_EQ(live, 3u);
    for (int i = 0; i < 30; ++i) advanceEmitter(registry, *em, 1);
    // By tick 55 the particle born at tick 1 is past its 50 ticks and gone. emitted stays 3
    // because level 1 gives no births.
    EXPECT_LT(em->particles.size(), live) << "level 1 lets particles die without new ones";
    EXPECT_EQ(em->emitted, 3);
    advanceEmitter(registry, *em, 0);
    // Level 0 sets both the clock and the emitted count back to 0. The 60 further ticks outlive
    // every particle.
    EXPECT_EQ(em->clock, 0);
    EXPECT_EQ(em->emitted, 0);
    for (int i = 0; i < 60; ++i) advanceEmitter(registry, *em, 0);
    EXPECT_TRUE(em->particles.empty());
    EXPECT_TRUE(em->alive) << "a looping emitter never finishes by itself";
}

TEST_F(Particles, AOneShotEmitterFinishesWhenItsParticlesAreGone) {
    ParticleEmitter* em = emitter("Q 0 0 0.1\nL 0.2\n", false);
    int ticks = 0;
    while (em->alive && ticks < 1000) {
        advanceEmitter(registry, *em, 2);
        ++ticks;
    }
    EXPECT_FALSE(em->alive);
    EXPECT_TRUE(em->finished);
    EXPECT_EQ(ticks, 20) << "its only particle, born at the first tick, lives 20";
}

TEST_F(Particles, ALoopingEmitterWaitsOutItsCycle) {
    ParticleEmitter* em = emitter("Q 0 0 0.2 1\nE 100\nL 0.05\n");
    // E 100 gives one birth each tick while emitting. With Q 0 0 0.2 1 the emitting part of each
    // 100-tick cycle lasts 20 ticks, so both hundreds give 20 births.
    EXPECT_EQ(births(*em, 100), 20);
    EXPECT_EQ(births(*em, 100), 20);
}

TEST_F(Particles, BoxAndRingShapes) {
    struct Case {
        const char* text;
        float minX, maxX, minY, maxY, minRadius, maxRadius;
    } cases[] = {
        {"S 10\nC 50\n", -10, 10, 0, 0, 0, 10},
        {"S 10\nT 4\nC 50\n", -10, 10, -4, 4, 0, 11},
        {"H 1\nS 20 10\nT 20 10\nC 50\n", -20, 20, -20, 20, 10, 20},
    };
    // C 50 with one advance gives exactly 50 particles. S 10 alone spreads them along x only.
    // Adding T 4 makes a 20 × 8 box whose corners lie at hypot(10, 4) ≈ 10.8, under 11. H 1 with S
    // 20 10 and T 20 10 gives a ring between radius 10 and radius 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParticleEmitter* em = emitter(c.text);
        advanceEmitter(registry, *em, 2);
        ASSERT_EQ(em->particles.size(), 50u);
        float spreadX = 0;
        for (const Particle& p : em->particles) {
            EXPECT_GE(p.spawnX, c.minX - 1e-3f);
            EXPECT_LE(p.spawnX, c.maxX + 1e-3f);
            EXPECT_GE(p.spawnY, c.minY - 1e-3f);
            EXPECT_LE(p.spawnY, c.maxY + 1e-3f);
            const float r = std::hypot(p.spawnX, p.spawnY);
            EXPECT_GE(r, c.minRadius - 0.01f);
            EXPECT_LE(r, c.maxRadius + 0.01f);
            spreadX = std::max(spreadX, std::fabs(p.spawnX));
        }
        // Requiring more than half of maxX catches a shape that puts every particle at the centre.
        EXPECT_GT(spreadX, c.maxX * 0.5f) << "the particles spread";
    }
}

// A right triangle (0,0) (100,0) (0,100) as the owner's hotspot.
void triangleHotspot(ElementDefinition& d) {
    // The point list repeats the first corner at index 3, so edge j runs from point j to j + 1
    // without wrapping. Each edge area is the triangle the edge forms with the centroid (100/3,
    // 100/3), half the cross product. The three add up to 100 × 100 / 2 = 5000.
    HotspotPolygon p;
    p.pointCount = 3;
    p.x = {0, 100, 0, 0};
    p.y = {0, 0, 100, 0};
    p.centreX = 100 / 3.0f;
    p.centreY = 100 / 3.0f;
    for (int j = 0; j < 3; ++j) {
        const float ax = p.x[j] - p.centreX, ay = p.y[j] - p.centreY;
        const float bx = p.x[j + 1] - p.centreX, by = p.y[j + 1] - p.centreY;
        p.edgeAreas.push_back(std::fabs(ax * by - ay * bx) / 2);
        p.area += p.edgeAreas.back();
    }
    p.finalised = true;
    d.polygons.push_back(p);
    d.polygonCount = 1;
    d.normalPolygonArea = p.area;
}

TEST_F(Particles, TheAreaShapeFillsTheHotspotAndScalesWithIt) {
    triangleHotspot(definition);
    ParticleEmitter* em = emitter("H 2\nC 100\n");
    em->owner = &owner;
    advanceEmitter(registry, *em, 2);
    // 100 particles per 1000 square pixels over an area of 5000.
    ASSERT_EQ(em->particles.size(), 500u);
    for (const Particle& p : em->particles) {
        // Every spawn lies inside the triangle: x ≥ 0, y ≥ 0 and x + y ≤ 100, each with a small
        // tolerance.
        EXPECT_GE(p.spawnX, -1e-3f);
        EXPECT_GE(p.spawnY, -1e-3f);
        EXPECT_LE(p.spawnX + p.spawnY, 100.01f);
    }
}

TEST_F(Particles, AnAreaWithoutPolygonsOrAreaUsesTheOwnersRectangle) {
    owner.absW = 40;
    owner.absH = 20;
    // A definition with no polygons and one whose only polygon has no area both fall back to the
    // owner's 40 × 20 rectangle, centred on the owner. So x stays within ±20 and y within ±10.
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        definition.polygons.clear();
        definition.polygonCount = 0;
        if (flat) {
            // Three points on one line: triangles of no area.
            HotspotPolygon p;
            p.pointCount = 3;
            p.x = {0, 10, 20, 0};
            p.y = {0, 0, 0, 0};
            p.edgeAreas = {0, 0, 0};
            definition.polygons.push_back(p);
            definition.polygonCount = 1;
        }
        ParticleEmitter* em = emitter("H 2\nC 10\n");
        em->owner = &owner;
        advanceEmitter(registry, *em, 2);
        ASSERT_FALSE(em->particles.empty());
        for (const Particle& p : em->particles) {
            EXPECT_GE(p.spawnX, -20.01f);
            EXPECT_LE(p.spawnX, 20.01f);
            EXPECT_GE(p.spawnY, -10.01f);
            EXPECT_LE(p.spawnY, 10.01f);
        }
    }
}

TEST_F(Particles, TheSameSeedRepeatsTheRun) {
    auto run = [this](uint64_t seed) {
        particleLayer(registry).random.seed(seed);
        ParticleEmitter* em = emitter("E 20 40\nC 1 5\nS 30\nT 10\nD 0 360\nV 10 50\nL 0.2 1\n");
        std::vector<float> trace;
        for (int i = 0; i < 200; ++i) {
            advanceEmitter(registry, *em, 2);
            // The trace sums several random fields of each live particle on each tick, so any
            // change in spawns, directions, speeds or lives shows up. Seed 8 must differ from seed
            // 7.
            for (const Particle& p : em->particles) trace.push_back(p.spawnX + p.direction + p.velocity + p.life);
        }
        return trace;
    };
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(Particles, BoundsAreHeldWithOneWarningEach) {
    LogCapture log;
    // C 100000 is held at 4096 per emission. E 100 emits on each tick and L 1000 keeps every
    // particle alive, so 20 × 4096 = 81920 would pass the live limit and is held at it. Each limit
    // logs its warning only once, however often it is hit.
    ParticleEmitter* em = emitter("C 100000\nE 100\nL 1000\n");
    for (int i = 0; i < 20; ++i) advanceEmitter(registry, *em, 2);
    EXPECT_EQ(em->particles.size(), kMaxLiveParticles);
    EXPECT_EQ(log.count("particles per emission held at 4096"), 1);
    EXPECT_EQ(log.count("live particles held at 65536"), 1);

    // Prewarming is held at 3000 ticks, which is 30 seconds, and L 100000 keeps every birth alive
    // through them.
    ParticleEmitter* warm = emitter("L 100000\nE 1\n");
    prewarmEmitter(registry, *warm);
    EXPECT_EQ(warm->particles.size(), 30u) << "one birth a second for 30 seconds";
    EXPECT_EQ(log.count("prewarm ticks held at 3000"), 1);

    const float white[3] = {1, 1, 1};
    system.loadFromText("E 1\n");
    // Five more free emitters are requested than the limit allows. The extra ones are not kept,
    // and a single warning is logged.
    for (size_t i = 0; i < kMaxFreeEmitters + 5; ++i) emitFree(registry, owner, &scene, nullptr, 0, 0, white);
    EXPECT_EQ(particleLayer(registry).freeEmitters.size(), kMaxFreeEmitters);
    EXPECT_EQ(log.count("free emitters held at 512"), 1);
}

TEST_F(Particles, WildNumbersAreMadeSafe) {
    ParticleEmitter* em = emitter("E 1000000000000 1000000000000\nD 100000000000000000000 : -1\nV 1000000000000\n"
                                  "Q 0 0 100000000\n");
    advanceEmitter(registry, *em, 2);
    // A rate of 10^12 a second is held at 100 a second, so the countdown is 1 tick. The huge
    // direction, speed and start values must still give finite particles.
    EXPECT_EQ(em->countdown, 1);
    ASSERT_FALSE(em->particles.empty());
    for (const Particle& p : em->particles) {
        EXPECT_TRUE(std::isfinite(p.direction));
        EXPECT_TRUE(std::isfinite(p.velocity));
    }
}

TEST_F(Particles, PrewarmFillsTheEmitterAsIfItHadRun) {
    ParticleEmitter* em = emitter("E 10\nL 1\n");
    prewarmEmitter(registry, *em);
    EXPECT_EQ(em->clock, 0) << "a looping emitter starts its cycle again";
    EXPECT_EQ(em->particles.size(), 9u) << "born at ticks 11 to 91; the first died at 100";
}

TEST_F(Particles, FreeEmittersRunOnceATickAndGoWhenDone) {
    system.loadFromText("Q 0 0 0.05\nE 100\nL 0.1\n");
    const float tint[3] = {1, 0.5f, 0};
    // The free emitter is placed at (10, 20), takes the tint as its colour and does not loop.
    ParticleEmitter* em = emitFree(registry, owner, &scene, nullptr, 10, 20, tint);
    ASSERT_NE(em, nullptr);
    EXPECT_FALSE(em->looping);
    EXPECT_FLOAT_EQ(em->colour[1], 0.5f);
    int ticks = 0;
    // The loop ends when the finished emitter leaves the list, or after 100 ticks, so a stuck
    // emitter fails the test instead of hanging it.
    while (!particleLayer(registry).freeEmitters.empty() && ticks < 100) {
        advanceFreeEmitters(registry);
        ++ticks;
    }
    EXPECT_EQ(ticks, 4 + 10 - 1) << "the last birth at tick 4 lives 10 ticks";
}

TEST_F(Particles, RemovingAnOwnerLetsItsFreeEmittersGo) {
    // A registry of its own with installParticles, so that updateHooks.elementRemoved is set.
    // TearDown does not reach this registry.
    SceneRegistry withHooks;
    ScriptRuntime rt;
    registerScriptAtoms();
    bindCommands(rt);
    installParticles(withHooks, rt);
    system.loadFromText("E 10\n");
    Element other;
    other.scene = &scene;
    const float white[3] = {1, 1, 1};
    // One free emitter names other as its description element and the second names none. owner
    // also gets an element emitter.
    emitFree(withHooks, owner, &scene, &other, 0, 0, white);
    emitFree(withHooks, owner, &scene, nullptr, 0, 0, white);
    owner.emitter = createEmitter(withHooks, owner, true);
    withHooks.updateHooks.elementRemoved(withHooks, other);
    // Removing other leaves one of the two free emitters.
    ASSERT_EQ(particleLayer(withHooks).freeEmitters.size(), 1u);
    withHooks.updateHooks.elementRemoved(withHooks, owner);
    // Removing owner drops its element emitter and clears the pointer.
    EXPECT_EQ(owner.emitter, nullptr);
    ParticleEmitter* left = particleLayer(withHooks).freeEmitters[0];
    EXPECT_EQ(left->description, nullptr) << "the description element is forgotten";
    advanceFreeEmitters(withHooks);
    // The last free emitter is released and the list cleared here, because this registry lies
    // outside TearDown.
    releaseEmitter(withHooks, particleLayer(withHooks).freeEmitters[0]);
    particleLayer(withHooks).freeEmitters.clear();
}

// The commands as scripts reach them: through the command table, with an
// element value.
TEST_F(Particles, TheCommandsActOnTheElementsSystem) {
    SceneRegistry withHooks;
    ScriptRuntime rt;
    registerScriptAtoms();
    rt.createScriptObject(atoms().intern("game"), true);
    bindCommands(rt);
    installParticles(withHooks, rt);
    testing_support::TempDir user;
    rt.engine.userFolder = user.path();
    system.loadFromText("E 10\nL 0.5\n");
    const Value element = makeObjectValue(KindElement, &owner);
    // Runs a command and gives its first operand afterwards.
    auto call = [&](const char* name, std::vector<Value> args) {
        // Searches opcodes 1 to 255 for the command bound to the name and runs it on the arguments
        // in place. A command writes its result into args[0], which the lambda returns. A name not
        // found fails the test.
        Atom* atom = atoms().find(name);
        for (int opcode = 1; opcode < 256; ++opcode) {
            if (rt.commands[opcode].name != atom) continue;
            rt.commands[opcode].implementation(rt, args.data(), static_cast<int>(args.size()));
            return args.empty() ? Value() : args[0];
        }
        ADD_FAILURE() << name << " is not in the command table";
        return Value();
    };

    owner.flags &= ~kElementActive;
    // Before any emitter exists, start and stop only switch the element's active flag.
    call("start", {element});
    EXPECT_TRUE(owner.active());
    call("stop", {element});
    EXPECT_FALSE(owner.active());
    owner.emitter = createEmitter(withHooks, owner, true);
    startEmitter(withHooks, *owner.emitter);
    for (int i = 0; i < 20; ++i) advanceEmitter(withHooks, *owner.emitter, 2);
    ASSERT_FALSE(owner.emitter->particles.empty());
    call("start", {element});
    // reset clears the active flag as stop does, and it also drops the live particles of the
    // emitter.
    call("reset", {element});
    EXPECT_FALSE(owner.active());
    EXPECT_TRUE(owner.emitter->particles.empty()) << "reset drops the live particles";

    // Options set from a script read back, and a value that is not finite is
    // refused with a warning.
    LogCapture log;
    call("set_ps_option", {element, Value::makeText(atoms().intern("ps_emit_rate_min")), Value::makeNumber(25)});
    // get_ps_option takes an empty destination first, then the element, then the option name.
    Value read = call("get_ps_option",
                      {Value(), element, Value::makeText(atoms().intern("ps_emit_rate_min"))});
    ASSERT_TRUE(read.isNumber());
    EXPECT_DOUBLE_EQ(read.number, 25);
    call("set_ps_option", {element, Value::makeText(atoms().intern("ps_emit_rate_min")),
                           Value::makeNumber(std::nan(""))});
    EXPECT_TRUE(log.contains("refused a value that is not a number")) << log.all();
    // The refused NaN leaves the earlier 25 in place.
    read = call("get_ps_option", {Value(), element, Value::makeText(atoms().intern("ps_emit_rate_min"))});
    EXPECT_DOUBLE_EQ(read.number, 25);

    // save_ps writes the sheet below the per-user folder, under the asset's
    // own path, and the file reads back to the same option.
    call("save_ps", {element});
    // The saved file lies at the user folder joined with the asset path the system was built with.
    const std::string saved = user / "data/_interface/particles/fire.particles";
    ASSERT_TRUE(testing_support::fileExists(saved)) << log.all();
    MParticleSystemAsset again{"again.particles", &manager};
    again.loadFromText(testing_support::readFile(saved));
    double rate = 0;
    ASSERT_TRUE(getParticleOption(again.sheet, "ps_emit_rate_min", rate));
    EXPECT_DOUBLE_EQ(rate, 25);

    releaseEmitter(withHooks, owner.emitter);
    owner.emitter = nullptr;
}

// ---- pictures ---------------------------------------------------------------

class ParticlePictures : public Particles {
protected:
    void SetUp() override {
        // The test is skipped when convert is missing, because the particle picture is made with
        // it. SetUp then builds a hidden 640 × 480 window with a matching viewport, so drawn
        // positions are window pixels.
        if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        Particles::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("particles", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(rendererCreate(renderer, window, true));
        rendererSetViewport(renderer, computeViewport(640, 480, 640, 480, 0), 640, 480);
        setTextureRenderer(renderer.sdl);
        resources().unmountAll();
        resources().setGameFolder(game.path());
        // The dot picture is white, so a particle's colour comes only from its R, G and B
        // settings, its tint and the scene alpha.
        const std::string path = game / "data/_interface/particles/dot.png";
        testing_support::writeFile(path, "");
        auto made = testing_support::runCommand("convert -size 8x8 xc:white " + testing_support::shellQuote(path));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        // The manager is made current for the draws. TearDown clears it and frees the loaded data
        // of the system and the dot before the renderer is destroyed.
        setCurrentAssetManager(&manager);
    }
    void TearDown() override {
        Particles::TearDown();
        setCurrentAssetManager(nullptr);
        system.freePayload();
        if (MAsset* dot = manager.find(AssetImage, "data/_interface/particles/dot.png")) dot->freePayload();
        setTextureRenderer(nullptr);
        rendererDestroy(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        resources().unmountAll();
    }
    struct Rgb {
        int r, g, b;
    };
    Rgb pixel(int x, int y) {
        Uint8 rgb[3] = {};
        SDL_Rect one{x, y, 1, 1};
        // Reads a single pixel as three RGB bytes.
        EXPECT_EQ(SDL_RenderReadPixels(renderer.sdl, &one, SDL_PIXELFORMAT_RGB24, rgb, 3), 0);
        return {rgb[0], rgb[1], rgb[2]};
    }
    void frame(const std::function<void()>& draw) {
        rendererBeginFrame(renderer);
        draw();
        rendererFlush(renderer);
    }

    testing_support::TempDir game;
    SDL_Window* window = nullptr;
    Renderer renderer;
};

// One red particle of 10 × 10 every 10 ticks, flying right at 1 pixel a
// tick, fully opaque for its whole life.
constexpr const char* kRedStream = "I dot.png\nE 10\nL 1\nV 100\nX 10\nO A\nR 255 255\nG 0 0\nB 0 0\nF 0 0\n";

TEST_F(ParticlePictures, AnElementEmitterAtAFixedTick) {
    ParticleEmitter* em = emitter(kRedStream);
    owner.absX = 100;
    owner.absY = 100;
    owner.absW = owner.absH = 0;
    em->owner = &owner;
    for (int i = 0; i < 30; ++i) advanceEmitter(registry, *em, 2);
    frame([&] { drawEmitter(renderer, *em, 1); });
    // Born at ticks 1, 11 and 21: ages 30, 20 and 10 put them at x = 130,
    // 120 and 110, each 10 pixels wide.
    for (int x : {130, 120, 110}) {
        EXPECT_EQ(pixel(x, 100).r, 255) << x;
        EXPECT_EQ(pixel(x, 100).g, 0) << x;
    }
    EXPECT_EQ(pixel(100, 100).r, 0) << "nothing where no particle is yet";
    EXPECT_EQ(pixel(137, 100).r, 0) << "nothing past the oldest particle's edge";
    EXPECT_EQ(pixel(130, 110).r, 0) << "nothing below the stream";
    // Half the scene alpha halves the colour.
    frame([&] { drawEmitter(renderer, *em, 0.5f); });
    // A scene alpha of 0.5 gives 255 × 0.5 ≈ 128, within 2.
    EXPECT_NEAR(pixel(130, 100).r, 128, 2);
    // A hidden owner shows none of it.
    owner.flags &= ~kElementVisible;
    frame([&] { drawEmitter(renderer, *em, 1); });
    EXPECT_EQ(pixel(130, 100).r, 0);
}

TEST_F(ParticlePictures, AFreeEmitterWithItsColourAfterTenTicks) {
    system.loadFromText(kRedStream);
    // Setting green from and to 255 makes the stream yellow. So the tint's 0.5 on green shows as
    // about 128, while red stays at 255.
    setParticleOption(system.sheet, "ps_color_g_from", 255);
    setParticleOption(system.sheet, "ps_color_g_to", 255);
    const float half[3] = {1, 0.5f, 1};
    // A free emitter at (300, 200) with no description element.
    ParticleEmitter* em = emitFree(registry, owner, &scene, nullptr, 300, 200, half);
    ASSERT_NE(em, nullptr);
    for (int i = 0; i < 10; ++i) advanceFreeEmitters(registry);
    frame([&] { drawFreeEmitters(registry, renderer, scene); });
    EXPECT_EQ(pixel(308, 200).r, 255);
    EXPECT_NEAR(pixel(308, 200).g, 128, 2);
    EXPECT_EQ(pixel(320, 200).r, 0);
    // A different Scene object draws nothing from an emitter made for scene.
    Scene other;
    frame([&] { drawFreeEmitters(registry, renderer, other); });
    EXPECT_EQ(pixel(308, 200).r, 0) << "drawn only with its own scene";
}

}  // namespace
