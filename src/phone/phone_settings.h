// Phone server and pose stream settings, bound to [Phone].
#pragma once

struct PhoneSettings {
    bool enabled = true;
    int port = 8790;
    bool allowNetwork = false;  // accept phones from the local network too
    float scale = 1.0f;
    float smoothing = 0.0f;  // seconds
    bool levelHorizon = false;
    int rollTurn = 0;  // 0 none, 1 +90, 2 180, 3 -90 degrees
    bool zoomFromPhone = true;
    float recordRate = 30.0f;  // keyframes per second in a take
    float streamBufferMs = 50.0f;
    int moveMode = 0;  // 0 walk, 1 rotation only
    float maxSpeed = 6.0f;  // m/s
};
extern PhoneSettings phoneSettings;
