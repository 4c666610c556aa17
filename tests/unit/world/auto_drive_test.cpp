// Auto drive against the simulated game: when a driving task is given, renewed,
// updated or cleared, and the car actually driving under the free camera.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/settings.h"
#include "support/page_runner.h"
#include "support/world_fixture.h"
#include "world/world_pages.h"

namespace {

constexpr uint64_t kWanderTask = 0x62CC82FFB7FEBD6A;
constexpr uint64_t kDriveToTask = 0xEBCABA7C80DBE5F2;
constexpr uint64_t kCruiseSpeed = 0x82CE26F7A3647B42;
constexpr uint64_t kClearTasks = 0xE9500D321E10C3ED;

class AutoDrive : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        car = sim::world().entities[1].id;
    }
    void seated() { sim::world().playerVehicle = car; }
    static void waypointAt(float x, float y) {
        sim::world().waypointSet = true;
        sim::world().waypoint = sim::SimVec{x, y, 0};
    }
    static size_t tasksGiven() { return callsOf(kWanderTask).size() + callsOf(kDriveToTask).size(); }
    uint64_t car = 0;
};

}  // namespace

TEST_F(AutoDrive, AWaypointMovedBySixMetresGivesANewTaskButFourMetresDoNot) {
    seated();
    autoDriveSettings.destination = AutoDriveToWaypoint;
    waypointAt(100, 50);
    enableAutoDrive();
    EXPECT_TRUE(callsOf(kDriveToTask).empty()) << "enabling only sets the flag";
    autoDriveTick();
    std::vector<sim::NativeCall> tasks = callsOf(kDriveToTask);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_FLOAT_EQ(floatArg(tasks[0], 6), 15.0f);
    EXPECT_EQ((uint32_t)intArg(tasks[0], 7), 0xC7012982u);
    EXPECT_FLOAT_EQ(floatArg(tasks[0], 9), 7.0f);
    EXPECT_EQ(std::string(autoDrive.status), "Driving to the waypoint");
    EXPECT_NE(newLog().find("] autodrive: to the waypoint (100, 50) at 15.0 m/s, style 0xC7012982\n"),
              std::string::npos);

    struct Case {
        float dx, dy;
        size_t newTasks;
    } cases[] = {{4, 0, 0}, {0, -4, 0}, {3, 3, 0}, {6, 0, 1}, {4.5f, 4.5f, 1}};
    for (const Case& c : cases) {
        waypointAt(100, 50);
        autoDriveTick();  // the last task was to (100, 50) or renewed there
        sim::clearNativeCalls();
        waypointAt(100 + c.dx, 50 + c.dy);
        autoDriveTick();
        autoDriveTick();
        EXPECT_EQ(callsOf(kDriveToTask).size(), c.newTasks) << c.dx << ", " << c.dy;
        if (c.newTasks) {
            waypointAt(100, 50);
            autoDriveTick();
        }
    }
}

TEST_F(AutoDrive, ANewSpeedAloneIsOneCruiseUpdate) {
    seated();
    enableAutoDrive();
    autoDriveTick();
    ASSERT_EQ(callsOf(kWanderTask).size(), 1u);
    EXPECT_NE(newLog().find("] autodrive: wandering at 15.0 m/s, style 0xC7012982\n"),
              std::string::npos);
    sim::clearNativeCalls();
    autoDriveSettings.speed = 20;
    for (int i = 0; i < 3; i++) autoDriveTick();
    EXPECT_EQ(tasksGiven(), 0u);
    std::vector<sim::NativeCall> cruise = callsOf(kCruiseSpeed);
    ASSERT_EQ(cruise.size(), 1u);
    EXPECT_FLOAT_EQ(floatArg(cruise[0], 2), 20.0f);
    EXPECT_FLOAT_EQ(sim::world().driveSpeed, 20.0f);
    autoDriveSettings.speed = 20.005f;
    autoDriveTick();
    EXPECT_EQ(callsOf(kCruiseSpeed).size(), 1u) << "within 0.01 is the same speed";
}

TEST_F(AutoDrive, WaitingClearsTheTaskAndGettingBackInGivesANewOne) {
    seated();
    enableAutoDrive();
    autoDriveTick();
    sim::clearNativeCalls();

    // Another destination with no waypoint on the map.
    autoDriveSettings.destination = AutoDriveToWaypoint;
    autoDriveTick();
    EXPECT_EQ(callsOf(kClearTasks).size(), 1u);
    EXPECT_EQ(std::string(autoDrive.status), "Waiting: place a map waypoint");
    EXPECT_FALSE(autoDriveActive());
    autoDriveTick();
    EXPECT_EQ(callsOf(kClearTasks).size(), 1u) << "cleared once";

    waypointAt(20, 20);
    autoDriveTick();
    EXPECT_EQ(callsOf(kDriveToTask).size(), 1u);
    sim::world().playerVehicle = 0;  // out of the car
    autoDriveTick();
    EXPECT_EQ(callsOf(kClearTasks).size(), 2u);
    EXPECT_EQ(std::string(autoDrive.status), "Waiting: get in a vehicle");
    seated();
    autoDriveTick();
    EXPECT_EQ(callsOf(kDriveToTask).size(), 2u);
    EXPECT_TRUE(autoDriveActive());

    sim::clearNativeCalls();
    disableAutoDrive();
    EXPECT_EQ(callsOf(kClearTasks).size(), 1u);
    EXPECT_EQ(std::string(autoDrive.status), "Off");
    EXPECT_EQ(sim::world().driveTask, sim::SimDriveTask::None);
}

TEST_F(AutoDrive, DisablingWhileWaitingSendsNoClear) {
    enableAutoDrive();
    autoDriveTick();
    EXPECT_EQ(std::string(autoDrive.status), "Waiting: get in a vehicle");
    sim::world().playerAbsent = true;
    autoDriveTick();
    disableAutoDrive();
    EXPECT_TRUE(callsOf(kClearTasks).empty());
    EXPECT_TRUE(callsOf(0x294E68AB82610485).empty()) << "no car, no freeze released";
}

// While the AI drives, the free camera leaves the player free to move, so the
// car goes; without auto drive the camera holds the player and the car stays.
TEST_F(AutoDrive, TheCarDrivesUnderTheFreeCamera) {
    seated();
    cameraOn();
    step();
    ASSERT_TRUE(sim::player().frozen) << "the camera holds the player";
    runPage(autoDrivePage, "Enabled", kSelectKey);
    EXPECT_TRUE(autoDrive.enabled);
    sim::SimVec start = sim::entity(car)->position;
    for (int i = 0; i < 30; i++) {
        step();
        sim::stepWorld(1.0f / 60);
    }
    EXPECT_TRUE(camera.playerDrivenByAi);
    EXPECT_FALSE(sim::player().frozen);
    sim::SimVec end = sim::entity(car)->position;
    float moved = std::hypot(end.x - start.x, end.y - start.y);
    EXPECT_GT(moved, 5.0f) << "half a second at 15 m/s";
    EXPECT_EQ(findRow(runPage(autoDrivePage), "Status")->value, "Driving anywhere");

    runPage(autoDrivePage, "Enabled", kSelectKey);
    EXPECT_FALSE(camera.playerDrivenByAi);
    step();
    EXPECT_TRUE(sim::player().frozen) << "held again";
    EXPECT_EQ(findRow(runPage(autoDrivePage), "Status")->value, "Off");
}

// A hand-written Quillow.ini may hold any number: the driving task gets the
// page's 1..60 m/s, on both destinations and in the cruise-speed update.
TEST_F(AutoDrive, ASpeedFromTheFileReachesTheTaskWithinThePagesRange) {
    struct Case {
        const char* text;
        float speed;
    } cases[] = {{"-5", 1}, {"0", 1}, {"1e30", 60}, {"60.5", 60}, {"nan", 1}, {"22", 22}};
    seated();
    for (int destination : {AutoDriveAnywhere, AutoDriveToWaypoint}) {
        for (const Case& c : cases) {
            {
                std::ofstream ini(fakePluginFolder() + "Quillow.ini");
                ini << "[AutoDrive]\nSpeed=" << c.text << "\n";
            }
            loadSettings();
            autoDriveSettings.destination = destination;
            waypointAt(100, 50);
            disableAutoDrive();
            enableAutoDrive();
            sim::clearNativeCalls();
            autoDriveTick();
            uint64_t task = destination == AutoDriveAnywhere ? kWanderTask : kDriveToTask;
            std::vector<sim::NativeCall> given = callsOf(task);
            ASSERT_EQ(given.size(), 1u) << c.text;
            EXPECT_FLOAT_EQ(floatArg(given[0], destination == AutoDriveAnywhere ? 4 : 6), c.speed)
                << c.text;
            // A change of the setting while driving goes out as the cruise speed, held as well.
            autoDriveSettings.speed = c.speed == 1 ? 1e30f : -1e30f;
            autoDriveTick();
            for (const sim::NativeCall& u : callsOf(kCruiseSpeed)) {
                EXPECT_GE(floatArg(u, 2), 1.0f) << c.text;
                EXPECT_LE(floatArg(u, 2), 60.0f) << c.text;
            }
        }
    }
    disableAutoDrive();
}
