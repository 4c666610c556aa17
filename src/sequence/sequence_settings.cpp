#include "sequence/sequence_settings.h"

SequenceSettings sequenceSettings;
