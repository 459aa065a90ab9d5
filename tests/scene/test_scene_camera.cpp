// The scene camera: the "camera" and "root" elements, the camera variables,
// the mapping and its inverse, the pointer in scene coordinates, and
// apply_camera / unapply_camera between a scene and the interface scene.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/element_model_fixture.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Fixture for the camera tests. Each helper adds a named element, gives its definition a size and
// hangs it on the room, so that the next update() takes it as the camera or the root.
class SceneCameraTest : public ElementModelFixture {
protected:
    // Camera and root elements with abs values set by an update.
    Element* addCamera(float x, float y, float w, float h) {
        // add only places the element. The size goes on its definition afterwards, and
        // room->camera must point at it or update() ignores it as a camera.
        Element* c = add("camera", x, y);
        c->definition->width = w;
        c->definition->height = h;
        room->camera = c;
        return c;
    }
    Element* addRoot(float x, float y, float w, float h) {
        Element* r = add("root", x, y);
        r->definition->width = w;
        r->definition->height = h;
        room->root = r;
        return r;
    }
    // Sends a 4 × 3 grid of points through cameraToScreen and back through screenToCamera against
    // a 640×480 screen. Some of the points lie off screen (−50, 640, −20). Callers widen the
    // tolerance where an extreme scale costs float precision.
    void expectRoundTrip(const SceneCamera& c, float tolerance = 1e-3f) {
        for (float px : {-50.0f, 0.0f, 123.5f, 640.0f})
            for (float py : {-20.0f, 240.0f, 479.0f}) {
                float x = px, y = py;
                cameraToScreen(c, 640, 480, x, y);
                screenToCamera(c, 640, 480, x, y);
                EXPECT_NEAR(x, px, tolerance) << px << "," << py;
                EXPECT_NEAR(y, py, tolerance) << px << "," << py;
            }
    }
};

TEST_F(SceneCameraTest, WithoutCameraElementOnlyTheVariablesCount) {
    update();
    const SceneCamera& c = room->sceneCamera;
    EXPECT_EQ(c.offsetX, 0);
    EXPECT_EQ(c.scaleX, 1);
    EXPECT_EQ(c.shiftX, 0);
    run("set #camera_x 30\nset #camera_y -10\nset #camera_scale 2\nset #camera_scale_y 1.5");
    update();
    EXPECT_FLOAT_EQ(c.offsetX, -30);
    EXPECT_FLOAT_EQ(c.offsetY, 10);
    EXPECT_FLOAT_EQ(c.scaleX, 2);
    EXPECT_FLOAT_EQ(c.scaleY, 3);
    // A point maps as ((x − W/2 + offset)·scale + W/2).
    float x = 330, y = 250;
    cameraToScreen(c, 640, 480, x, y);
    EXPECT_FLOAT_EQ(x, (330 - 320 - 30) * 2 + 320);
    EXPECT_FLOAT_EQ(y, (250 - 240 + 10) * 3 + 240);
    expectRoundTrip(c);
}

TEST_F(SceneCameraTest, CameraVariablesThatAreNotNumbers) {
    run("set #camera_scale \"big\"\nset #camera_x \"left\"\nset #camera_scale_x -4");
    update();
    const SceneCamera& c = room->sceneCamera;
    EXPECT_FLOAT_EQ(c.scaleX, 0.001f * 0.001f);
    EXPECT_FLOAT_EQ(c.scaleY, 0.001f);
    EXPECT_FLOAT_EQ(c.offsetX, 0);
}

// Scale is root size over camera size: 1280/640 = 2 and 960/480 = 2. Offset is root centre minus
// camera centre: 320 − 520 = −200 and 240 − 340 = −100. Traced: x 520 gives (520 − 320 − 200)·2 +
// 320 = 320.
TEST_F(SceneCameraTest, CameraElementZoomsAndPansAgainstTheRoot) {
    addRoot(320, 240, 1280, 960);
    addCamera(520, 340, 640, 480);  // half the root, right of and below its centre
    update();
    const SceneCamera& c = room->sceneCamera;
    EXPECT_FLOAT_EQ(c.scaleX, 2);
    EXPECT_FLOAT_EQ(c.scaleY, 2);
    EXPECT_FLOAT_EQ(c.offsetX, -200);
    EXPECT_FLOAT_EQ(c.offsetY, -100);
    // The camera's centre is drawn at the screen centre.
    float x = 520, y = 340;
    cameraToScreen(c, 640, 480, x, y);
    EXPECT_FLOAT_EQ(x, 320);
    EXPECT_FLOAT_EQ(y, 240);
    expectRoundTrip(c);
    // The variables act on top of it.
    run("set #camera_scale 0.5\nset #camera_x 10");
    update();
    // camera_scale 0.5 multiplies the element's 2 down to 1. The offset expected is −110.
    EXPECT_FLOAT_EQ(c.scaleX, 1);
    EXPECT_FLOAT_EQ(c.offsetX, -110);
}

// With no root element the 640×480 screen is the reference: 640/320 = 2 and 480/960 = 0.5, so the
// axes scale independently.
TEST_F(SceneCameraTest, WithoutRootTheScreenIsTheReference) {
    addCamera(320, 240, 320, 960);
    update();
    EXPECT_FLOAT_EQ(room->sceneCamera.scaleX, 2);
    EXPECT_FLOAT_EQ(room->sceneCamera.scaleY, 0.5f);
}

// A 0×0 root is treated like no root, so the screen gives 640/320 = 2 and 480/240 = 2. The
// pointer, which passes through the inverse mapping, must also stay a finite number.
TEST_F(SceneCameraTest, RootOfZeroSizeFallsBackToTheScreen) {
    addRoot(320, 240, 0, 0);
    addCamera(320, 240, 320, 240);
    update();
    const SceneCamera& c = room->sceneCamera;
    EXPECT_TRUE(std::isfinite(c.scaleX) && std::isfinite(c.scaleY));
    EXPECT_FLOAT_EQ(c.scaleX, 2);
    EXPECT_FLOAT_EQ(c.scaleY, 2);
    EXPECT_TRUE(room->pointerX.isNumber() && std::isfinite(room->pointerX.number));
    expectRoundTrip(c);
}

// A 0×0 camera yields scale 1000 instead of a division by zero. The round trip then needs a looser
// 0.01 tolerance.
TEST_F(SceneCameraTest, CameraOfZeroSizeStaysFinite) {
    addCamera(320, 240, 0, 0);
    update();
    const SceneCamera& c = room->sceneCamera;
    EXPECT_FLOAT_EQ(c.scaleX, 1000);
    expectRoundTrip(c, 0.01f);
}

// Each case reloads with its build text before adding a 320×480 camera. Whether the reference
// sides swap depends on both the build's default orientation and ##ORIENTATION, as the table
// lists. Unswapped gives 640/320 = 2 and 480/480 = 1; swapped gives 480/320 = 1.5 and 640/480.
TEST_F(SceneCameraTest, PortraitOrientationExchangesTheSides) {
    const struct {
        const char* build;
        int orientation;
        bool exchanged;
    } cases[] = {
        {"", 1, false},
        {"", 0, true},
        {"", 2, true},
        {"BuildDefaultOrientation=0\n", 0, false},
        {"BuildDefaultOrientation=2\n", 1, true},
        {"BuildDefaultOrientation=portrait\n", 2, true},
    };
    for (const auto& c : cases) {
        load(c.build);
        addCamera(320, 240, 320, 480);
        run("set ##ORIENTATION " + std::to_string(c.orientation));
        update();
        // Against 640×480 the camera is half as wide; exchanged, it is
        // compared with 480 × 640.
        const float sx = c.exchanged ? 1.5f : 2.0f;
        const float sy = c.exchanged ? 640.0f / 480.0f : 1.0f;
        EXPECT_FLOAT_EQ(room->sceneCamera.scaleX, sx) << c.build << c.orientation;
        EXPECT_FLOAT_EQ(room->sceneCamera.scaleY, sy) << c.build << c.orientation;
    }
}

// The pointer hook reports screen (420, 140), and #Pointer_x/#Pointer_y read it back through the
// inverse mapping. x becomes (420 − 320)/2 + 320 + 30 = 400, and y becomes (140 − 240)/2 + 240 =
// 190.
TEST_F(SceneCameraTest, PointerIsGivenInSceneCoordinates) {
    registry().updateHooks.pointer = [](float& x, float& y) {
        x = 420;
        y = 140;
    };
    run("set #camera_scale 2\nset #camera_x 30");
    update();
    // Screen (420, 140) back through the camera.
    run("set #px #Pointer_x\nset #py #Pointer_y");
    EXPECT_FLOAT_EQ(num("px"), (420 - 320) / 2.0f + 320 + 30);
    EXPECT_FLOAT_EQ(num("py"), (140 - 240) / 2.0f + 240);
}

TEST_F(SceneCameraTest, ElementBoxInWindowPixels) {
    Element* field = add("field", 330, 250);
    field->definition->width = 100;
    field->definition->height = 20;
    run("set #camera_scale 2\nset #camera_x 30");
    update();
    Viewport viewport;
    viewport.x = 10;
    viewport.y = -4;
    viewport.scaleX = viewport.scaleY = 0.5f;
    // Scene box 280..380 x 240..260; through the camera ((x − 320 − 30)·2 +
    // 320) 180..380 x 240..280; then the viewport.
    const SDL_Rect r = elementWindowRect(registry(), *room, *field, viewport);
    // The viewport halves and then shifts: 180·0.5 + 10 = 100 and 240·0.5 − 4 = 116. The
    // camera-scaled box of 200×40 halves to 100×20.
    EXPECT_EQ(r.x, 10 + 90);
    EXPECT_EQ(r.y, -4 + 120);
    EXPECT_EQ(r.w, 100);
    EXPECT_EQ(r.h, 20);
    // A quarter turn swaps the box's sides.
    run("rotate $field 90");
    update();
    // The rectangle is recomputed after the update that applies the rotation, so the width and
    // height come out exchanged.
    const SDL_Rect turned = elementWindowRect(registry(), *room, *field, viewport);
    EXPECT_EQ(turned.w, 20);
    EXPECT_EQ(turned.h, 100);
}

// centreX/centreY are written directly on the camera rather than through variables. The shift is
// that centre minus the screen centre: 400 − 320 = 80 and 300 − 240 = 60. A zero zoomFactorX
// floors scaleX at 0.001, which is why the round trip gets a tolerance of 0.1.
TEST_F(SceneCameraTest, TransitionCentreShiftsTheScreen) {
    room->sceneCamera.centreX = 400;
    room->sceneCamera.centreY = 300;
    update();
    EXPECT_FLOAT_EQ(room->sceneCamera.shiftX, 80);
    EXPECT_FLOAT_EQ(room->sceneCamera.shiftY, 60);
    room->sceneCamera.zoomFactorX = 0;
    update();
    EXPECT_FLOAT_EQ(room->sceneCamera.scaleX, 0.001f);
    expectRoundTrip(room->sceneCamera, 0.1f);
}

// apply_camera takes a box from the room's camera into the interface scene's camera: forward
// through the room (offset, scale, shift), then backward through the interface scene. Widths scale
// by s.scaleX/t.scaleX = 2/4, so 10 becomes 5. Heights scale by 2/1, so 20 becomes 40.
// unapply_camera, run on the same variables, must restore 100, 50, 10, 20.
TEST_F(SceneCameraTest, ApplyCameraConvertsIntoTheInterfaceCameraAndBack) {
    Scene* game = registry().interfaceScene;
    run("set #camera_scale 2\nset #camera_x 30");
    update();
    run("set #camera_scale_x 4\nset #camera_y 5", game);
    update(game);
    run("set #x 100\nset #y 50\nset #w 10\nset #h 20\ncall &apply_camera #x #y #w #h\n"
        "set #ax #x\nset #ay #y\nset #aw #w\nset #ah #h\ncall &unapply_camera #x #y #w #h");
    const SceneCamera& s = room->sceneCamera;
    const SceneCamera& t = game->sceneCamera;
    const float cx = 320, cy = 240;
    EXPECT_FLOAT_EQ(num("ax"), ((100 - cx + s.offsetX) * s.scaleX + cx + s.shiftX - cx - t.shiftX) / t.scaleX + cx -
                                   t.offsetX);
    EXPECT_FLOAT_EQ(num("ay"), ((50 - cy + s.offsetY) * s.scaleY + cy + s.shiftY - cy - t.shiftY) / t.scaleY + cy -
                                   t.offsetY);
    EXPECT_FLOAT_EQ(num("aw"), 10 * 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(num("ah"), 20 * 2.0f / 1.0f);
    EXPECT_NEAR(num("x"), 100, 1e-4);
    EXPECT_NEAR(num("y"), 50, 1e-4);
    EXPECT_NEAR(num("w"), 10, 1e-4);
    EXPECT_NEAR(num("h"), 20, 1e-4);
}

}  // namespace
