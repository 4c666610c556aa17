// A ReShade command list for the HUD add-on's tests and benchmarks: an API
// object whose private data is a few key/value slots, as ReShade keeps it per
// list. One thread per list, as a command list is recorded.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/reshade_api.h"

struct FakeCommandList {
    ReShadeApiObject object;
    struct {
        uint8_t key[16];
        uint64_t value;
    } data[4];
    int used;
    int privateDataSets;  // how often the mark was written

    FakeCommandList();
    ReShadeApiObject* api() { return &object; }
    uint64_t privateData(const uint8_t key[16]) const {
        for (int i = 0; i < used; i++)
            if (!memcmp(data[i].key, key, 16)) return data[i].value;
        return 0;
    }
};

inline const ReShadeApiObjectSlots kFakeCommandListSlots = {
    [](const ReShadeApiObject*) -> uint64_t { return 0; },
    [](const ReShadeApiObject* self, const uint8_t key[16], uint64_t* out) {
        *out = ((const FakeCommandList*)self)->privateData(key);
    },
    [](ReShadeApiObject* self, const uint8_t key[16], uint64_t value) {
        FakeCommandList* list = (FakeCommandList*)self;
        list->privateDataSets++;
        for (int i = 0; i < list->used; i++)
            if (!memcmp(list->data[i].key, key, 16)) {
                list->data[i].value = value;
                return;
            }
        if (list->used == 4) return;
        memcpy(list->data[list->used].key, key, 16);
        list->data[list->used++].value = value;
    },
};

inline FakeCommandList::FakeCommandList() : object{&kFakeCommandListSlots}, data{}, used(0),
                                            privateDataSets(0) {}
