// The sequences' calls into the vehicle clips, kept in one place.
#include "sequence/sequence_hooks.h"

static SequenceHooks g_sequenceHooks;

void setSequenceHooks(const SequenceHooks& hooks) { g_sequenceHooks = hooks; }
const SequenceHooks& sequenceHooks() { return g_sequenceHooks; }
