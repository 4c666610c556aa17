// The plug-in initialised on a fresh simulated host, so natives reach it.
#pragma once

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "app/plugin.h"
#include "sim_host.h"

// An earlier initialisation is shut down first; the subsystems are connected
// as start-up connects them. Use inside ASSERT_NO_FATAL_FAILURE.
inline void startPluginOnSimHost() {
    vise_plugin_shutdown(storedHostApi());
    sim::resetHost();
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    connectSubsystems();
}
