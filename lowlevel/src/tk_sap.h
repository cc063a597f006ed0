/// Three-axis sweep and prune: keeps track of which axis-aligned boxes overlap, and reports the changes.
///
/// Boxes that only touch do not overlap. Changes are recorded as they are made and take effect at the next update.
/// Every function acts on the current context, of which the process has one.
#pragma once

#include <cstdint>

namespace tvk {

struct BroadPhaseContext;

/// The two indices stand together so that a 64-bit build needs no padding: 32 bytes there, 20 in a 32-bit one.
struct BroadPhasePair {
    int firstObject = 0; ///< The one that moved, or the one asked about.
    int secondObject = 0;
    std::uintptr_t firstUser = 0;
    std::uintptr_t secondUser = 0;
    BroadPhasePair const* next = nullptr;
};

/// The new context becomes the current one. The memory hooks must be set.
BroadPhaseContext* tk_sap_create_context();
void tk_sap_destroy_context(BroadPhaseContext* context);
void tk_sap_set_current_context(BroadPhaseContext* context);
BroadPhaseContext* tk_sap_get_current_context();

/// The index of a new object, which overlaps nothing until it has bounds. Its group is its index.
int tk_sap_add_object();
/// No pair is reported for the overlaps this ends. The index is free again after the next update.
void tk_sap_remove_object(int object);
/// Whether the index, which may be any number, stands for an object with this user value that has not been removed.
bool tk_sap_has_object(int object, std::uintptr_t user);
void tk_sap_set_user_data(int object, std::uintptr_t user);
/// Objects of one group never pair.
void tk_sap_set_group(int object, std::uintptr_t group);
/// Half extents count as at least FLT_EPSILON and may be infinite. Given a NaN, or a centre that is not finite, the
/// object keeps the bounds it has.
void tk_sap_set_bounds(int object, float const centre[3], float const halfExtent[3]);

/// Applies the removals, then the new bounds.
void tk_sap_update();
bool tk_sap_has_changes();
/// The pairs that began to overlap in the last update, or null; valid until the next one.
BroadPhasePair const* tk_sap_get_added_pairs();
/// The pairs that ceased to overlap in the last update, or null; valid until the next one.
BroadPhasePair const* tk_sap_get_removed_pairs();

/// What the object overlapped at the last update, less what has been removed since, or null; valid until the next call.
BroadPhasePair const* tk_sap_get_pairs_of(int object);
/// Whether the two objects overlapped at the last update.
bool tk_sap_has_pair(int first, int second);

} // namespace tvk
