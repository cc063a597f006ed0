/// Tovak: real-time rigid-body physics for games. This is the one header a host includes.
#pragma once

// Foundation
#include "tvk_allocator.h"
#include "tvk_memorymanager.h"

// Math

// Engine
#include "core/tvk_item.h"

// Rigid bodies and joints

// Shapes

// Collision detectors

// Characters

// Vehicles

// Sensors

// Shape casts

// Scene reader
