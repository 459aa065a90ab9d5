// Hotspot geometry: the rectangle and polygon tests, crop and hotspot
// elements across scene cameras, covering the screen, and the script
// commands check_hit and check_collision.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "scene/hit_test.h"
#include "scene/scene_elements.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/script_object.h"
#include "script/values.h"

using namespace mengine;

namespace {

using Points = std::initializer_list<std::pair<float, float>>;

class HitTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerScriptAtoms();
        registry.screenWidth = 640;
        registry.screenHeight = 480;
        scene.name = atoms().intern("park");
        other.name = atoms().intern("hud");
    }

    // An element of size w × h at (x, y) with its abs values set as the
    // scene update would.
    Element* element(Scene& s, const char* name, float x, float y, float w, float h, float angle = 0,
                     float scale = 1) {
        Element* e = createElement(registry, s, nullptr, atoms().intern(name), false);
        e->definition->width = w;
        e->definition->height = h;
        e->absX = x;
        e->absY = y;
        e->absSx = e->absSy = scale;
        e->absW = w * scale;
        e->absH = h * scale;
        e->absAngle = angle;
        return e;
    }

    // A polygon in the form the loader leaves: the first point repeated
    // at the end.
    static void addPolygon(Element& e, Points points, bool exclusion = false) {
        HotspotPolygon p;
        p.exclusion = exclusion;
        p.pointCount = static_cast<int>(points.size());
        for (const auto& [x, y] : points) {
            p.x.push_back(x);
            p.y.push_back(y);
        }
        p.x.push_back(p.x.front());
        p.y.push_back(p.y.front());
        p.finalised = true;
        ElementDefinition& d = *e.definition;
        d.polygons.push_back(p);
        ++d.polygonCount;
        if (exclusion) ++d.exclusionPolygonCount;
    }

    // A square from (x0, y0) to (x1, y1), wound the way the inside test
    // expects.
    static void addSquare(Element& e, float x0, float y0, float x1, float y1, bool exclusion = false) {
        addPolygon(e, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, exclusion);
    }

    SceneRegistry registry;
    Scene scene, other;
};

TEST_F(HitTest, RectangleAroundTheAnchorWithRotation) {
    struct Case {
        float angle, x, y;
        bool hit;
    };
    const Case cases[] = {
        {0, 270, 215, true},       // top-left corner is inside
        {0, 370, 240, false},      // right edge is outside
        {0, 369.9f, 264.9f, true},
        {0, 320, 265, false},      // bottom edge is outside
        {0, 269.9f, 240, false},
        {90, 340, 285, true},      // turned a quarter: 50 wide, 100 tall
        {90, 370, 240, false},
        {90, 320, 180, false},
    };
    Element* e = element(scene, "box", 320, 240, 100, 50);
    for (const Case& c : cases) {
        e->absAngle = c.angle;
        EXPECT_EQ(shapeTest(*e, c.x, c.y), c.hit) << c.angle << " " << c.x << "," << c.y;
        EXPECT_EQ(hitTest(registry, *e, c.x, c.y), c.hit) << c.angle << " " << c.x << "," << c.y;
    }
    // Another anchor moves the rectangle, not the element.
    e->absAngle = 0;
    e->anchorX = e->anchorY = 0;
    EXPECT_TRUE(shapeTest(*e, 320, 240));
    EXPECT_TRUE(shapeTest(*e, 419, 289));
    EXPECT_FALSE(shapeTest(*e, 319, 240));
}

TEST_F(HitTest, ExclusionPolygonsWinOverNormalOnes) {
    // Polygon points are in unscaled units around the element's position.
    Element* e = element(scene, "door", 100, 100, 200, 200, 0, 2);
    addSquare(*e, -20, -20, 20, 20);
    addSquare(*e, -5, -5, 5, 5, true);
    struct Case {
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        {130, 100, true},   // local 15: inside the normal square only
        {100, 100, false},  // inside the exclusion too
        {108, 100, false},  // local 4: still excluded
        {145, 100, false},  // local 22.5: outside every polygon, inside the rectangle
        {139, 139, true},
    };
    for (const Case& c : cases) EXPECT_EQ(shapeTest(*e, c.x, c.y), c.hit) << c.x << "," << c.y;

    // With only an exclusion polygon the rectangle decides elsewhere.
    Element* holed = element(scene, "holed", 100, 100, 100, 100);
    addSquare(*holed, -10, -10, 10, 10, true);
    EXPECT_FALSE(shapeTest(*holed, 100, 100));
    EXPECT_TRUE(shapeTest(*holed, 140, 140));
    EXPECT_FALSE(shapeTest(*holed, 151, 100));
}

TEST_F(HitTest, PolygonsTurnAndScaleWithTheElement) {
    Element* e = element(scene, "arm", 200, 200, 10, 10, 90);
    // A bar 40 long to the right of the anchor, 4 high.
    addSquare(*e, 0, -2, 40, 2);
    // Turned counter-clockwise a quarter, the bar points up on screen.
    EXPECT_TRUE(shapeTest(*e, 200, 170));
    EXPECT_FALSE(shapeTest(*e, 230, 200));
    // A zero scale reads as 0 along that axis, not as a division by zero.
    e->absSx = 0;
    EXPECT_TRUE(shapeTest(*e, 200, 230));
}

TEST_F(HitTest, CropAndHotspotElements) {
    Element* e = element(scene, "picture", 320, 240, 200, 200);
    Element* crop = element(scene, "crop_window", 300, 240, 100, 100);
    e->cropElement = crop;
    EXPECT_TRUE(hitTest(registry, *e, 320, 240));
    EXPECT_FALSE(hitTest(registry, *e, 400, 240)) << "inside the picture, outside the crop";

    // A hotspot element decides instead of the element's own shape.
    e->cropElement = nullptr;
    Element* spot = element(scene, "spot", 100, 100, 20, 20);
    e->hotspot = elementValue(spot);
    EXPECT_FALSE(hitTest(registry, *e, 320, 240));
    EXPECT_TRUE(hitTest(registry, *e, 100, 100));

    // In another scene the point goes through both cameras: the hud is
    // shifted 50 to the right on screen.
    Element* far = element(other, "far_spot", 100, 100, 20, 20);
    other.sceneCamera.shiftX = 50;
    e->hotspot = elementValue(far);
    EXPECT_TRUE(hitTest(registry, *e, 150, 100));
    EXPECT_FALSE(hitTest(registry, *e, 100, 100));
}

TEST_F(HitTest, CoversScreen) {
    struct Case {
        const char* name;
        float x, y, w, h, angle;
        bool covers;
    };
    const Case cases[] = {
        {"exact", 320, 240, 640, 480, 0, true},
        {"half a pixel short", 320.25f, 240.25f, 639.5f, 479.5f, 0, true},
        {"too narrow", 320, 240, 638, 480, 0, false},
        {"pushed right", 321, 240, 640, 480, 0, false},
        // A screen-sized picture pushed left leaves the right side open.
        {"pushed left", 300, 240, 640, 480, 0, false},
        {"larger than the screen", 320, 240, 800, 600, 0, true},
        {"turned", 320, 240, 640, 480, 0.01f, false},
    };
    for (const Case& c : cases) {
        Element* e = element(scene, c.name, c.x, c.y, c.w, c.h, c.angle);
        EXPECT_EQ(coversScreen(registry, *e), c.covers) << c.name;
    }
}

class CheckHit : public HitTest {
protected:
    void SetUp() override {
        HitTest::SetUp();
        target = element(scene, "target", 100, 100, 100, 100);  // 50 .. 150 both ways
    }
    Element* target = nullptr;
};

TEST_F(CheckHit, CountsPassingAndFailingPoints) {
    Element* f = element(scene, "probe", 0, 0, 10, 10);
    // The first two points are inside the target, the others not.
    addPolygon(*f, {{60, 60}, {140, 60}, {300, 300}, {200, 400}});
    struct Case {
        int n;
        bool result;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, false}, {0, false}, {-1, false}, {-2, true}, {-5, true}};
    for (const Case& c : cases) EXPECT_EQ(checkHitPoints(registry, *target, *f, c.n), c.result) << c.n;
}

TEST_F(CheckHit, TheClosingPointIsNotCountedTwice) {
    Element* f = element(scene, "probe", 0, 0, 10, 10);
    // Only the first point is inside; its closing copy must not make two.
    addPolygon(*f, {{100, 100}, {300, 100}, {300, 300}});
    EXPECT_TRUE(checkHitPoints(registry, *target, *f, 1));
    EXPECT_FALSE(checkHitPoints(registry, *target, *f, 2));
    EXPECT_TRUE(checkHitPoints(registry, *target, *f, -2));
    EXPECT_FALSE(checkHitPoints(registry, *target, *f, -1));
}

TEST_F(CheckHit, QuadCornersHotspotsAndCameras) {
    // Without polygons the four corners of the drawn quad are tested.
    Element* inside = element(scene, "inside", 100, 100, 40, 40);
    Element* half = element(scene, "half", 150, 100, 40, 40);
    EXPECT_TRUE(checkHitPoints(registry, *target, *inside, 0));
    EXPECT_FALSE(checkHitPoints(registry, *target, *half, 0));
    EXPECT_TRUE(checkHitPoints(registry, *target, *half, 2));
    EXPECT_FALSE(checkHitPoints(registry, *target, *half, 3));
    EXPECT_TRUE(checkHitPoints(registry, *target, *half, -2));

    // A hotspot element's polygon points replace the corners, placed with
    // its own abs values (scale 2, turned a quarter).
    Element* spot = element(scene, "spot", 100, 100, 10, 10, 90, 2);
    addPolygon(*spot, {{20, 0}, {0, 10}, {-10, 0}});
    half->hotspot = elementValue(spot);
    EXPECT_TRUE(checkHitPoints(registry, *target, *half, 0));
    spot->absSx = spot->absSy = 3;  // (60, 0) turned lands at (100, 40): outside
    EXPECT_FALSE(checkHitPoints(registry, *target, *half, 0));
    EXPECT_TRUE(checkHitPoints(registry, *target, *half, 2));

    // Points of another scene go through its camera and the target's.
    Element* hudProbe = element(other, "hud_probe", 100, 100, 40, 40);
    EXPECT_TRUE(checkHitPoints(registry, *target, *hudProbe, 0));
    other.sceneCamera.offsetX = 200;
    EXPECT_FALSE(checkHitPoints(registry, *target, *hudProbe, 1));
    scene.sceneCamera.offsetX = 200;
    EXPECT_TRUE(checkHitPoints(registry, *target, *hudProbe, 0));
}

class CheckCollision : public HitTest {};

TEST_F(CheckCollision, QuadsOverlapTouchAndPart) {
    Element* a = element(scene, "a", 100, 100, 100, 100);  // 50 .. 150
    struct Case {
        const char* name;
        float x, y, angle;
        bool collides;
    };
    const Case cases[] = {
        {"overlapping", 180, 100, 0, true},
        {"touching", 200, 100, 0, true},
        {"apart", 201, 100, 0, false},
        {"diagonal gap of a turned square", 210, 210, 45, false},
        {"turned square reaching in", 180, 180, 45, true},
    };
    for (const Case& c : cases) {
        Element* b = element(scene, c.name, c.x, c.y, 100, 100, c.angle);
        EXPECT_EQ(checkCollision(registry, *a, *b), c.collides) << c.name;
        EXPECT_EQ(checkCollision(registry, *b, *a), c.collides) << c.name << " (swapped)";
    }
}

TEST_F(CheckCollision, AnEdgeOfEitherShapeSeparates) {
    // The square's own axes see overlap; only the triangle's long edge
    // separates them, so both shapes' edges must be tried.
    Element* square = element(scene, "square", 0, 0, 1, 1);
    addSquare(*square, 0, 0, 10, 10);
    Element* triangle = element(scene, "triangle", 0, 0, 1, 1);
    addPolygon(*triangle, {{8, 14}, {14, 14}, {14, 8}});
    EXPECT_FALSE(checkCollision(registry, *square, *triangle));
    EXPECT_FALSE(checkCollision(registry, *triangle, *square));
    triangle->absX = -3;
    triangle->absY = -3;
    EXPECT_TRUE(checkCollision(registry, *square, *triangle));
}

TEST_F(CheckCollision, ExclusionsHotspotsAndScenes) {
    Element* a = element(scene, "a", 100, 100, 100, 100);
    Element* b = element(scene, "b", 120, 100, 100, 100);
    EXPECT_TRUE(checkCollision(registry, *a, *b));
    // Any pair of polygons may collide.
    Element* spot = element(scene, "spot", 0, 0, 1, 1);
    addSquare(*spot, 500, 500, 510, 510);
    addSquare(*spot, 140, 90, 160, 110);
    b->hotspot = elementValue(spot);
    EXPECT_TRUE(checkCollision(registry, *a, *b));
    spot->absX = 200;
    EXPECT_FALSE(checkCollision(registry, *a, *b));
    // An exclusion polygon on either side rules a collision out.
    spot->absX = 0;
    addSquare(*spot, 0, 0, 1, 1, true);
    EXPECT_FALSE(checkCollision(registry, *a, *b));
    EXPECT_FALSE(checkCollision(registry, *b, *a));

    // The other side's points come through both cameras.
    Element* hud = element(other, "hud_box", 300, 100, 100, 100);
    EXPECT_FALSE(checkCollision(registry, *a, *hud));
    other.sceneCamera.offsetX = -150;
    EXPECT_TRUE(checkCollision(registry, *a, *hud));
}

TEST_F(CheckHit, ScriptCommandsWriteTheirResult) {
    ScriptRuntime rt;
    rt.createScriptObject(atoms().intern("game"), true);
    bindCommands(rt);
    installHitCommands(registry, rt);
    ASSERT_EQ(rt.commands[64].name, nm::check_hit);
    ASSERT_EQ(rt.commands[65].name, nm::check_collision);
    CommandBody checkHit = rt.commands[64].implementation;
    CommandBody checkCollisionCommand = rt.commands[65].implementation;
    // The function values of the two names call the same code.
    for (int opcode : {64, 65}) {
        Variable* v = rt.findVariable(rt.global(), PrefixFunction, rt.commands[opcode].name);
        ASSERT_NE(v, nullptr);
        FunctionRecord* f = objectOfKind<FunctionRecord>(v->value(), KindFunction);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->native, rt.commands[opcode].implementation);
    }
    Element* near = element(scene, "near", 120, 100, 20, 20);
    Element* far = element(scene, "far", 400, 400, 20, 20);

    struct Case {
        const char* name;
        Value args[4];
        int given;
        double result;
    };
    auto num = [](double n) { return Value::makeNumber(n); };
    const Case cases[] = {
        {"point inside", {Value(), elementValue(target), num(60), num(60)}, 4, 1},
        {"point outside", {Value(), elementValue(target), num(160), num(60)}, 4, 0},
        {"element inside", {Value(), elementValue(target), elementValue(near), num(0)}, 4, 1},
        {"element outside", {Value(), elementValue(target), elementValue(far), num(0)}, 4, 0},
        {"no element", {Value(), num(3), num(60), num(60)}, 4, 0},
        {"missing coordinates count as 0", {Value(), elementValue(target), Value(), Value()}, 2, 0},
    };
    for (const Case& c : cases) {
        Value args[4] = {c.args[0], c.args[1], c.args[2], c.args[3]};
        EXPECT_EQ(checkHit(rt, args, c.given), 1u) << c.name;
        ASSERT_TRUE(args[0].isNumber()) << c.name;
        EXPECT_EQ(args[0].number, c.result) << c.name;
    }

    Value collide[3] = {Value(), elementValue(target), elementValue(near)};
    EXPECT_EQ(checkCollisionCommand(rt, collide, 3), 1u);
    EXPECT_EQ(collide[0].number, 1);
    Value apart[3] = {Value(), elementValue(target), elementValue(far)};
    checkCollisionCommand(rt, apart, 3);
    EXPECT_EQ(apart[0].number, 0);
    Value broken[3] = {Value(), elementValue(target), Value::makeNumber(1)};
    checkCollisionCommand(rt, broken, 3);
    EXPECT_EQ(broken[0].number, 0);
}

}  // namespace
