#include "sequence/sequence_settings.h"

ShakeSettings shakeSettings;
SequenceSettings sequenceSettings;
