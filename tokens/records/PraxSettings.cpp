#include "PraxSettings.h"

static_assert(sizeof(quilox::PraxSettings) == 100, "tunnel settings are stored as 100 bytes");
