// Test stand-in for rendering's system seam: the capture channel is a block of
// this process's memory that tests read and answer as the add-on would, and
// render folders are real folders, whose creation a test can make fail.
#pragma once

#include <cstdint>

struct CaptureChannel;

// The block the plug-in maps (zeroed by fakeResetCaptureChannel).
CaptureChannel& fakeCaptureChannel();
// Forgets the mapping: the next map creates it anew, zeroed, unless
// `existing`, when it is found as another module left it.
void fakeResetCaptureChannel(bool existing = false);
// Mapping fails with this system error code (0: it works again).
void fakeSetCaptureChannelError(unsigned long error);
int fakeCaptureChannelMaps();  // successful maps since the reset
// Every folder creation fails while set, with kFakeFolderError, or only those
// whose path holds the given text. Counts the creations tried from here on.
void fakeSetFolderCreationFails(bool fails, const char* onlyWhereThePathHolds = nullptr);
int fakeFolderCreations();
constexpr unsigned long kFakeFolderError = 5;  // as the system's "access denied"
