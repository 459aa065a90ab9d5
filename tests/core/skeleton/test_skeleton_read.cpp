// The atlas and skeleton readers: what they take from the fixture, and what
// malformed input they refuse.
#include <gtest/gtest.h>

#include "core/skeleton/skeleton_data.h"
#include "core/skeleton/skeleton_fixture.h"

using namespace mengine;

namespace {

void expectFloats(const float* actual, std::initializer_list<float> expected) {
    size_t i = 0;
    for (float e : expected) {
        EXPECT_NEAR(actual[i], e, 1e-4) << "at " << i;
        ++i;
    }
}

struct ReadSkeleton : ::testing::Test {
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(readAtlasText(skeleton_fixture::kAtlas, atlas, reason)) << reason;
        ASSERT_TRUE(readSkeletonJson(skeleton_fixture::kSkeleton, atlas, data, reason, "fixture.json")) << reason;
    }
    const Attachment& attachment(const char* slot, const char* name) {
        const int s = data.findSlot(slot);
        return data.skin[s].list[data.skin[s].find(name)];
    }
    Atlas atlas;
    SkeletonData data;
};

}  // namespace

TEST_F(ReadSkeleton, AtlasPagesAndRegions) {
    ASSERT_EQ(atlas.pages.size(), 1u);
    EXPECT_EQ(atlas.pages[0].name, "page.png");
    EXPECT_EQ(atlas.pages[0].width, 64);
    const AtlasRegion* tall = atlas.find("tall");
    ASSERT_NE(tall, nullptr);
    EXPECT_TRUE(tall->rotated);
    EXPECT_EQ(tall->x, 16);
    const AtlasRegion* trimmed = atlas.find("trimmed");
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->originalWidth, 16);
    EXPECT_EQ(trimmed->offsetY, 1);
}

TEST_F(ReadSkeleton, BonesSlotsAndSetup) {
    ASSERT_EQ(data.bones.size(), 4u);
    EXPECT_EQ(data.bones[2].parent, 1);
    EXPECT_FLOAT_EQ(data.bones[2].scaleX, 2);
    EXPECT_EQ(data.bones[3].inherit, InheritOnlyTranslation);
    ASSERT_EQ(data.slots.size(), 5u);
    EXPECT_NEAR(data.slots[0].colour.g, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(data.slots[0].colour.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(data.slots[1].blend, SlotAdditive);
    EXPECT_EQ(data.slots[2].blend, SlotMultiply);
    EXPECT_EQ(attachment("box", "hit").kind, AttachmentBoundingBox);
    EXPECT_EQ(data.slots[4].attachment, 0);
}

TEST_F(ReadSkeleton, RegionCornersAndTextureCoordinates) {
    // Plain: corners bottom-left, top-left, top-right, bottom-right.
    const Attachment& square = attachment("body", "square");
    expectFloats(square.offsets, {-8, -8, -8, 8, 8, 8, 8, -8});
    expectFloats(square.quadUvs, {0, 16, 0, 0, 16, 0, 16, 16});
    // Trimmed: the packed 10 × 12 sits 2 right and 1 up inside 16 × 16.
    const Attachment& trimmed = attachment("glow", "trimmed");
    expectFloats(trimmed.offsets, {-6, -7, -6, 5, 4, 5, 4, -7});
    expectFloats(trimmed.quadUvs, {32, 12, 32, 0, 42, 0, 42, 12});
    // Stored a quarter turn clockwise: the picture's bottom-left is the
    // page rectangle's top-left.
    const Attachment& tall = attachment("glow", "tall");
    expectFloats(tall.offsets, {-4, -8, -4, 8, 4, 8, 4, -8});
    expectFloats(tall.quadUvs, {16, 0, 32, 0, 32, 8, 16, 8});
}

TEST_F(ReadSkeleton, MeshesPlainAndWeighted) {
    const Attachment& mesh = attachment("shade", "mesh");
    EXPECT_EQ(mesh.vertexCount, 4);
    EXPECT_TRUE(mesh.bones.empty());
    EXPECT_EQ(mesh.triangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    expectFloats(mesh.uvs.data(), {0, 0, 16, 0, 16, 16, 0, 16});
    const Attachment& weighted = attachment("skin", "weighted");
    EXPECT_EQ(weighted.bones, (std::vector<int>{1, 1, 2, 1, 2, 1, 0}));
    ASSERT_EQ(weighted.weights.size(), 12u);
    // uvs over the original 16 × 16, whose packed part starts 2 right and
    // 3 down (16 − 1 − 12) of its top-left.
    expectFloats(weighted.uvs.data(), {30, -3, 46, -3, 30, 13});
}

TEST_F(ReadSkeleton, AnimationsKeysAndCurves) {
    const Animation* idle = data.findAnimation("ed_idle");
    ASSERT_NE(idle, nullptr);
    EXPECT_FLOAT_EQ(idle->duration, 3);
    ASSERT_EQ(idle->timelines.size(), 1u);
    const Timeline& rotate = idle->timelines[0];
    EXPECT_EQ(rotate.curves[0].kind, CurveStepped);
    EXPECT_EQ(rotate.curves[1].kind, CurveLinear);
    EXPECT_EQ(rotate.curves[2].kind, CurveBezier);
    const Timeline& later = data.findAnimation("later_curves")->timelines[0];
    EXPECT_EQ(later.curves[0].kind, CurveBezier);
    EXPECT_FLOAT_EQ(later.curves[0].cx1, rotate.curves[2].cx1);
    EXPECT_FLOAT_EQ(later.curves[0].cx2, rotate.curves[2].cx2);
    const Animation* colours = data.findAnimation("colours");
    ASSERT_NE(colours, nullptr);
    const Timeline* order = nullptr;
    for (const Timeline& t : colours->timelines)
        if (t.kind == TimelineDrawOrder) order = &t;
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->drawOrders[0], (std::vector<int>{4, 0, 1, 2, 3}));
    EXPECT_TRUE(order->drawOrders[1].empty());
    EXPECT_FLOAT_EQ(data.findAnimation("frozen")->duration, 0);
}

TEST(SkeletonCurves, ValuesOfEachKind) {
    EXPECT_FLOAT_EQ(curveValue(Curve{CurveLinear}, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(curveValue(Curve{CurveStepped}, 0.9f), 0.0f);
    // Control points on the diagonal: the straight line.
    EXPECT_NEAR(curveValue(Curve{CurveBezier, 1 / 3.0f, 1 / 3.0f, 2 / 3.0f, 2 / 3.0f}, 0.3f), 0.3f, 1e-4);
    // x = t³ and y = 3t² − 2t³: at x 1/8 the parameter is 1/2, y 1/2.
    EXPECT_NEAR(curveValue(Curve{CurveBezier, 0, 0, 0, 1}, 0.125f), 0.5f, 1e-4);
    EXPECT_NEAR(curveValue(Curve{CurveBezier, 0.25f, 0, 0.75f, 1}, 0.5f), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(curveValue(Curve{CurveBezier, 0.25f, 0, 0.75f, 1}, 1.0f), 1.0f);
}

namespace {

// The fixture with one piece of text replaced (which must be there).
std::string fixtureWith(const std::string& from, const std::string& to) {
    std::string text = skeleton_fixture::kSkeleton;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(SkeletonRefused, MalformedSkeletons) {
    Atlas atlas;
    std::string reason;
    ASSERT_TRUE(readAtlasText(skeleton_fixture::kAtlas, atlas, reason));
    const std::pair<std::string, std::string> cases[] = {
        {R"("parent": "hip", "x": 5)", R"("parent": "nobody", "x": 5)"},     // unknown parent
        {R"("bone": "hip", "color")", R"("bone": "ghost", "color")"},        // slot on no bone
        {R"("triangles": [ 0, 1, 2, 0, 2, 3 ])", R"("triangles": [ 0, 1, 2, 0, 2, 4 ])"},  // index past the vertices
        {R"("triangles": [ 0, 1, 2, 0, 2, 3 ])", R"("triangles": [ 0, 1, 2, 0, 2 ])"},     // not whole triangles
        {R"("uvs": [ 0, 0, 1, 0, 1, 1, 0, 1 ])", R"("uvs": [ 0, 0, 1, 0, 1, 1, 0 ])"},     // odd uv count
        {R"(2, 1, 2, 0, 0.5, 2, 0, 0, 0.5)", R"(2, 1, 2, 0, 0.5, 9, 0, 0, 0.5)"},          // weighted bone index
        {R"(2, 1, 2, 0, 0.5, 2, 0, 0, 0.5)", R"(3, 1, 2, 0, 0.5, 2, 0, 0, 0.5)"},          // weighted layout
        {R"("path": "square")", R"("path": "missing")"},                     // region not in the atlas
        {R"("attachment": "square")", R"("attachment": "circle")"},          // setup names nothing
        {R"("offset": -4)", R"("offset": -5)"},                              // draw order before the first slot
        {R"("slot": "box", "offset": -4)", R"("slot": "nobox", "offset": -4)"},  // draw order names no slot
        {R"("time": 1, "angle": 90 },)", R"("time": -1, "angle": 90 },)"},   // keys go backwards
        {R"("color": "ff800080")", R"("color": "ff80zz80")"},                // not a colour
        {R"("name": "hip", "parent": "root", "x": 10)", R"("name": "hip", "parent": "root", "x": "ten")"},
        {R"("name": "root" })", R"("name": "root", "transform": "sideways" })"},
        {R"("time": 0.5, "name": "tall")", R"("time": 0.5, "name": "short")"},  // attachment key names nothing
        {R"("spine": "3.6.53")", R"("spine": 3.6.53)"},                      // not JSON
    };
    for (const auto& [from, to] : cases) {
        SkeletonData data;
        std::string why;
        EXPECT_FALSE(readSkeletonJson(fixtureWith(from, to), atlas, data, why, "bad.json")) << to;
        EXPECT_FALSE(why.empty()) << to;
        EXPECT_TRUE(data.bones.empty()) << to;
    }
    // A document nested deeper than any stack would allow is refused, not
    // recursed into.
    SkeletonData data;
    EXPECT_FALSE(readSkeletonJson(std::string(200000, '[') + std::string(200000, ']'), atlas, data, reason, "deep"));
}

TEST(SkeletonRefused, MalformedAtlases) {
    const std::string cases[] = {
        "",                                                         // no page
        "page.png\nsize: 64,32\nr\n  xy: 60, 0\n  size: 16, 16\n",  // outside its page
        "page.png\nsize: 64,32\nr\n  xy: 0, 0\n  size: 16, 16\n  orig: 8, 8\n",  // larger than its original
        "page.png\nsize: 64,x\n",                                   // not a number
        "page.png\nr\n  xy: 0, 0, 4\n",                             // too many numbers
        "page.png\nr\n  rotate: 45\n",                              // a turn we do not store
        "page.png\nr\n  xy: -1, 0\n",                               // negative
        "page.png\nsize: 9999999,1\n",                              // beyond the cap
    };
    for (const std::string& text : cases) {
        Atlas atlas;
        std::string reason;
        EXPECT_FALSE(readAtlasText(text, atlas, reason)) << text;
        EXPECT_FALSE(reason.empty()) << text;
    }
    // A page of size 0 (undeclared) is read; drawing scales by the picture.
    Atlas atlas;
    std::string reason;
    EXPECT_TRUE(readAtlasText("page.png\nsize: 0,0\nr\n  xy: 100, 100\n  size: 4, 4\n", atlas, reason)) << reason;
}
