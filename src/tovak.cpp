// A Windows DLL exports only the classes that one of its own sources has seen. This one sees them all, including
// those that are wholly inline and that the library itself never uses.
#include "tovak.h"
