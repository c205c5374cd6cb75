#pragma once

// The route filter of the AI sits with the world's obstacle records, where missile guidance reaches it.
#include "world/infrastructure/nav_route_filter.h"
