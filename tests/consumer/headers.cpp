// Everything a game can include, included as a game's own headers are, so that their warnings are not silenced.
#include "tovak.h"
