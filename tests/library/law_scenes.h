/// Ordinary game scenes that nothing drives, and the laws of physics they must keep whatever their heading:
///
///     for (Heading const& heading : getHeadings())
///         Play const play = playScene(seed, Family::MESH_LEVEL, heading, Memory::RISING);
///
/// A scene is built from its seed alone, so a breach names all it takes to build the case again: the seed, the
/// family, the heading and the body.
#pragma once

#include "math/tvk_vector.h"

#include <cstddef>
#include <string>
#include <vector>

namespace test {

enum class Family {
    /// One level of floor, walls, a corner, a V-groove, steps, a ramp, a cliff and a spike, in three forms, with
    /// bodies of every shape resting, sliding, thrown and dropped on it, each meeting the level alone.
    MESH_LEVEL,
    FIELD_LEVEL,
    BOX_LEVEL,
    /// A car, loaded or not, on a floor, on a light or a heavy raft, or closing on a free raft with gravity off.
    CAR,
    /// A bob on a ball joint or a hinge, released from the side.
    PENDULUM,
    /// Chains of 10 to 50 links, hanging or released level, some with a heavy weight at the end.
    CHAIN,
    /// Planks on parallel hinges hung in a V between two fixed points, with a crate on the middle.
    BRIDGE,
    /// Two free cubes on a prismatic or a sliding joint, turning together with gravity off.
    RAIL,
    /// Free cubes of unequal masses joined by ball joints and hinges, tumbling with gravity off.
    FREE_LINKS,
    /// Boxes of unequal masses stacked on a floor.
    STACK,
    /// Balls of every restitution dropped from up to 20 m onto a floor as a box, a mesh or a height field.
    BOUNCE,
};

std::vector<Family> const& getFamilies();
char const* getFamilyName(Family family);

/// How the whole scene is placed, gravity with it: turned by `rotation`, moved by `offset`, and carried at the
/// constant velocity `carry`, static ground included, which must change nothing in the scene's own frame.
struct Heading {
    std::string name;
    tvk::Vector rotation;
    tvk::Vector offset;
    tvk::Vector carry;
};

/// The unturned heading first, then turns about several axes, a move of 1 km and a carried scene.
std::vector<Heading> const& getHeadings();

/// Where a case takes the library's memory from. The library visits bodies and pairs in the order of their addresses,
/// and the solver's result depends on that order.
enum class Memory {
    /// Addresses that rise in the order of making, whatever the heap: a case plays the same in every run.
    RISING,
    /// The host's heap, which orders them as a game's heap would: a case may play otherwise in each run.
    HEAP,
};

/// The names of the laws, in the order in which a tally lists them.
std::vector<std::string> const& getLawNames();

struct Breach {
    std::string law;
    /// One line that names the law and the case and gives the figures.
    std::string line;
    /// The index of the heading in `getHeadings()`.
    std::size_t heading = 0;
};

/// What a case broke, and the figures that another heading of the same case must reproduce.
struct Play {
    /// The seed, family, heading and contents of the case.
    std::string name;
    std::vector<Breach> breaches;
    struct Figure {
        std::string name;
        float value = 0;
        float tolerance = 0;
    };
    std::vector<Figure> outcome;
};

/// Builds the case from the seed, plays it and checks every law but the comparison between headings.
Play playScene(unsigned int seed, Family family, Heading const& heading, Memory memory);

/// The breaches of "the turned or moved scene gives the same": every figure of `play` against the unturned one's.
std::vector<Breach> compareHeadings(Play const& unturned, Play const& play);

/// Plays one seed of a family in every heading, and returns all it broke.
std::vector<Breach> soakCase(unsigned int seed, Family family, Memory memory);

} // namespace test
