// The Vehicle Clip pages. Stateless but for the selected clip and the delete-all
// arming time. Script fiber only.
#include "clips/clip_pages.h"

#include <cstdio>

#include "clips/clips.h"
#include "menu/menu.h"
#include "sequence/undo.h"

static struct {
    int selectedClip = -1;
    double deleteAllArmedUntil = 0;
} g_clipPages;

int selectedClip() { return g_clipPages.selectedClip; }

static const char* const kSampleRateNames[] = {"Every Frame", "15 Hz", "30 Hz", "60 Hz"};
static const int kSampleRates[] = {0, 15, 30, 60};

// Rates the menu does not offer (a file may hold any) show as 30 Hz.
static int sampleRateIndex(int hz) {
    if (hz == 0) return 0;
    if (hz == 15) return 1;
    if (hz == 60) return 3;
    return 2;
}

static void clipRows(MenuFrame& f) {
    f.header("Vehicles");
    for (int i = 0; i < clipCount(); i++) {
        char name[48], label[96];
        clipLabel(i, name, sizeof name);
        snprintf(label, sizeof label, "%s   %.1f s%s", name, (double)clipLength(i),
                 clipList[(size_t)i].enabled ? "" : "  (muted)");
        if (f.addRow(ItemLink, label, ">", "Edit this clip.", false) && (f.select || f.right)) {
            g_clipPages.selectedClip = i;
            menuPushPage(clipPage);
        }
    }
    if (f.confirmButton("Delete All Clips", g_clipPages.deleteAllArmedUntil)) {
        SequenceEditStep step("delete all clips");
        clearClips();
        menuToast("All vehicle clips deleted");
    }
}

void vehicleClipPage(MenuFrame& f) {
    f.title = "CAMERA SEQUENCE";
    f.subtitle = "Vehicle Clip";
    if (f.button("Record Vehicle",
                 "Drive the car you're in; its path replays on the timeline. The menu key (or "
                 "pad LB+RB) stops. Earlier clips replay around you while you drive.") &&
        startClipRecording())
        closeMenu();
    int rate = sampleRateIndex(clipSampleHz);
    if (f.choice("Sample Rate", rate, kSampleRateNames, 4,
                 "How often a take is sampled. Playback interpolates between samples.")) {
        SequenceEditStep step("sample rate", f.now);
        clipSampleHz = kSampleRates[rate];
    }
    char timeline[48];
    snprintf(timeline, sizeof timeline, "%.1f s with vehicles", (double)clipListTimelineEnd());
    f.info("Timeline", timeline);
    if (clipCount() == 0) {
        f.info("No clips yet", "get in a car, then Record Vehicle");
        return;
    }
    clipRows(f);
}

static const char* const kReplayModeNames[] = {"Physics", "Exact, no collision",
                                               "Exact, collides"};
static const char* const kLightsNames[] = {"Game", "On", "Off"};

// The editable settings, enabled through label, as one group.
struct ClipSettings {
    bool enabled;
    int mode;
    float offset;
    float speed;
    int lights;
    bool engine;
};

static ClipSettings settingsOf(const VehicleClip& c) {
    return ClipSettings{c.enabled, c.mode, c.offset, c.speed, c.lights, c.engine};
}

static void writeSettings(VehicleClip& c, const ClipSettings& s) {
    c.enabled = s.enabled;
    c.mode = s.mode;
    c.offset = s.offset;
    c.speed = s.speed;
    c.lights = s.lights;
    c.engine = s.engine;
}

void clipPage(MenuFrame& f) {
    f.title = "CAMERA SEQUENCE";
    int i = g_clipPages.selectedClip;
    if (i < 0 || i >= clipCount()) {
        menuPopPage();
        return;
    }
    char name[48];
    clipLabel(i, name, sizeof name);
    f.subtitle = name;
    ClipSettings s = settingsOf(clipList[(size_t)i]);
    bool changed = false;
    changed |= f.toggle("Enabled", s.enabled, "Muted clips don't replay.");
    changed |= f.choice("Replay Mode", s.mode, kReplayModeNames, 3,
                        "Physics: driven by velocity, wheels roll and suspension works (close to "
                        "the path). Exact, no collision: on the path every frame, nothing "
                        "touches it (ghost). Exact, collides: on the path every frame, shoves "
                        "what it drives through.");
    changed |= f.sliderFloat("Time Offset", s.offset, -60.0f, 300.0f, 0.1f, "%.1f s",
                             "When this car starts on the timeline.");
    changed |= f.sliderFloat("Speed", s.speed, 0.1f, 4.0f, 0.05f, "%.2fx");
    changed |= f.choice("Lights", s.lights, kLightsNames, 3);
    changed |= f.toggle("Engine Running", s.engine);
    if (changed) {
        char what[64];
        snprintf(what, sizeof what, "edit %s", name);
        SequenceEditStep step(what, f.now);
        writeSettings(clipList[(size_t)i], s);
    }
    char samples[48];
    snprintf(samples, sizeof samples, "%d over %.1f s", clipSampleCount(i), (double)clipLength(i));
    f.info("Samples", samples);
    f.info("Car", clipVehicleStatus(i));
    if (f.button("Delete This Clip")) {
        char what[64];
        snprintf(what, sizeof what, "delete %s", name);
        SequenceEditStep step(what);
        deleteClip(i);
        g_clipPages.selectedClip = -1;
        menuPopPage();
        menuToast("Vehicle clip deleted");
    }
}
