// Fault injection into the loaded plug-in: chosen system functions it imports
// fail for a while, as they can on a user's machine (out of GDI objects, a lost
// desktop). The plug-in is not told; its own import slots are pointed at a
// stand-in that fails, then calls the system. Test thread, after loadPlugin.
#pragma once

namespace sim {

enum PluginFault {
    FaultCreateWindow,        // user32 CreateWindowExW
    FaultCreateBitmap,        // gdi32 CreateDIBSection
    FaultUpdateLayeredWindow, // user32 UpdateLayeredWindow
    FaultCount
};

// The plug-in's next `failures` calls of that function fail (0: none fail any
// more); its call count starts again from 0. False when the plug-in is not
// loaded or does not import the function.
bool failPluginCalls(PluginFault fault, int failures);
// Calls of that function that returned since failPluginCalls, failed ones
// included. Any thread. With no failures set, it only counts.
int pluginCalls(PluginFault fault);

}  // namespace sim
