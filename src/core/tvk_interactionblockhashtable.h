#pragma once

#include "core/tvk_interactionblock.h"
#include "core/tvk_spreadbits.h"
#include "foundation/tvk_hashtable.h"

namespace tvk {

/// An engine's inserted blocks, found by their contents.
class InteractionBlockHashTable : public HashTable<InteractionBlock*> {
public:
    unsigned int hash(InteractionBlock* block) const override
    {
        return spreadBits(block->getHashCode()) % getBucketCount();
    }
};

} // namespace tvk
