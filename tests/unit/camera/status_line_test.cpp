// The camera status line: its text for each state, and when it is drawn.
#include "camera/status_line.h"
#include "overlay/draw.h"
#include "support/camera_fixture.h"

namespace {

class StatusLine : public CameraTest {};

size_t drawnCommands() {
    clearOverlayList();
    beginDrawFrame();
    cameraStatusLine(cameraContextNow());
    return overlayBackList().size();
}

}  // namespace

TEST_F(StatusLine, TheTextNamesModeSpeedLensFreezeAndIgcs) {
    struct Case {
        int mode;
        bool frozen, igcsFrozen, connected, session;
        const char* text;
    } cases[] = {
        {CameraModeFree, false, false, false, false,
         "FREE CAMERA   speed 2.50   FOV 63   roll -12"},
        {CameraModeSequence, false, false, false, false,
         "SEQUENCE   speed 2.50   FOV 63   roll -12"},
        {CameraModeFree, true, false, true, true,
         "FREE CAMERA   WORLD FROZEN   speed 2.50   FOV 63   roll -12   IGCS (session)"},
        {CameraModeFree, false, true, true, false,
         "FREE CAMERA   WORLD FROZEN   speed 2.50   FOV 63   roll -12   IGCS"},
    };
    cameraSettings.speed = 2.5f;
    cameraPose.fov = 62.6f;
    cameraPose.roll = -12.2f;
    for (const Case& c : cases) {
        cameraMode = c.mode;
        setUserFreeze(WorldHolderFreezeRow, c.frozen);
        if (c.igcsFrozen)
            holdWorld(WorldHolderIgcsSession, 0.0f);
        else
            releaseWorld(WorldHolderIgcsSession);
        igcs.connected = c.connected;
        igcs.sessionActive = c.session;
        char text[200];
        formatCameraStatus(text, sizeof text, cameraContextNow().worldFrozen);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(StatusLine, DrawnOnlyWhileTheCameraFliesAndTheLineIsWanted) {
    EXPECT_EQ(drawnCommands(), 0u) << "camera off";
    cameraOn();
    ASSERT_TRUE(freeCameraActive);
    EXPECT_EQ(drawnCommands(), 2u) << "a panel and its text";
    const DrawCmd& panel = overlayBackList()[0];
    EXPECT_FLOAT_EQ(panel.y, 0.9522f);
    EXPECT_FLOAT_EQ(panel.x + panel.w / 2, 0.5f) << "centred";
    EXPECT_EQ(panel.colour, 0x0B0B12A0u);
    cameraSettings.showHud = false;
    EXPECT_EQ(drawnCommands(), 0u);
}

// The drawn line is remade only when what it shows changes: each change must show.
TEST_F(StatusLine, TheDrawnLineFollowsEveryChangeItShows) {
    cameraOn();
    ASSERT_TRUE(freeCameraActive);
    auto drawnText = [] {
        drawnCommands();
        std::u16string_view t = overlayBackList().text(overlayBackList().at(1));
        return std::string(t.begin(), t.end());
    };
    std::string before = drawnText();
    const struct {
        const char* what;
        void (*change)();
    } changes[] = {
        {"speed", [] { cameraSettings.speed += 1; }},
        {"lens", [] { cameraPose.fov += 5; }},
        {"roll", [] { cameraPose.roll += 10; }},
        {"mode", [] { cameraMode = CameraModeSequence; }},
        {"IGCS", [] { igcs.connected = true; }},
        {"session", [] { igcs.sessionActive = true; }},
    };
    for (const auto& c : changes) {
        c.change();
        std::string now = drawnText();
        EXPECT_NE(now, before) << c.what;
        char expected[200];
        formatCameraStatus(expected, sizeof expected, cameraContextNow().worldFrozen);
        EXPECT_EQ(now, expected) << c.what;
        before = now;
    }
}
