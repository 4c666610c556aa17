// The phone's turn in the free camera's flight: while it drives, the keys and
// the mouse no longer aim the camera, and in walk mode they no longer move it
// either; once the phone is gone they have the camera back.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "phone/phone_drive.h"
#include "phone/phone_link.h"
#include "phone/phone_settings.h"
#include "support/camera_fixture.h"
#include "support/fake_phone_server.h"

namespace {

constexpr int kLeftArrow = 0x25;  // turns the camera left while the menu is closed

class PhoneFlight : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneSettings = PhoneSettings{};
        phoneLink.phoneConnected = true;
        ASSERT_NO_FATAL_FAILURE(cameraOnAt(0, 0, 10, 0, 0));
    }
    void TearDown() override {
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneSettings = PhoneSettings{};
        leaveCameraModes();
        CameraTest::TearDown();
    }
    // Ticks of 0.1 s for the given seconds, the phone standing still and
    // sending each tick when `sends`.
    void flyWithPhone(float seconds, bool sends = true) {
        for (int i = 0; i < (int)(seconds * 10 + 0.5f); i++) {
            if (sends) {
                phoneT += 100;
                const char m[] = "P %.2f 0 1.4 0 0 0 0 1 1";
                char text[96];
                snprintf(text, sizeof text, m, phoneT);
                phoneIntake(text, strlen(text), (double)platformPerfCounter() / 1000.0);
            }
            tick();
        }
    }
    double phoneT = 1000;
};

}  // namespace

TEST_F(PhoneFlight, WhileThePhoneDrivesTheKeysNeitherAimNorInWalkModeMoveTheCamera) {
    const struct {
        int moveMode;
        bool keysMove;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        phoneSettings.moveMode = c.moveMode;
        cameraPose = CameraPose{0, 0, 10, 0, 0, 0, 50};
        flyWithPhone(0.5f);
        hold('W');
        hold(kLeftArrow);
        flyWithPhone(1);
        hold('W', false);
        hold(kLeftArrow, false);
        EXPECT_TRUE(phoneDrive.phoneDriving);
        EXPECT_NEAR(cameraPose.yaw, 0, 1e-3) << "the phone aims, mode " << c.moveMode;
        EXPECT_EQ(cameraPose.y > 1, c.keysMove) << "mode " << c.moveMode << ": y " << cameraPose.y;
        EXPECT_NEAR(cameraPose.x, 0, 1e-3);
        EXPECT_EQ(flight.droneVx + flight.droneVy + flight.droneVz, 0);
    }

    // The phone stops sending: after 3 s the keys have the camera back.
    flyWithPhone(3.5f, false);
    EXPECT_FALSE(phoneDrive.phoneDriving);
    const CameraPose before = cameraPose;
    hold('W');
    hold(kLeftArrow);
    fly(1);
    hold('W', false);
    hold(kLeftArrow, false);
    EXPECT_GT(cameraPose.yaw, before.yaw + 10);
    EXPECT_GT(std::hypot(cameraPose.x - before.x, cameraPose.y - before.y), 1);
}
