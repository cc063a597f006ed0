/// A jointed figure. It needs nothing but the library, so benchmarks can use it too.
#pragma once

#include "character/tvk_character.h"
#include "character/tvk_characterfactory.h"

namespace test {

/// Describes a figure 1.8 tall, of 70 in mass, that stands on y = 0 with its arms along x and faces +z. The factory
/// must be in character coordinates.
///
/// "pelvis" is the root, under "chest" and "head". Each side has "arm", "forearm", "thigh" and "shin", after "left " or
/// "right ". These 11 are simulated and carry one capsule each; "crown", "hand" and "foot" are the animated tips.
void describeHumanoid(tvk::CharacterFactory& factory);
/// That figure, with its feet at `feet`. It belongs to the caller.
tvk::Character* makeHumanoid(tvk::Point const& feet = {});

} // namespace test
