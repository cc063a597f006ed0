#pragma once

#include "rigidbody/tvk_sorvanicrecords.h"

namespace tvk {

/// One pass over all rows. Each batch gets a `Worker(batch, context)`, which is asked to `visit` the index of each of
/// the batch's constraints and then to `finish`.
///
/// The work on a row is one long chain of dependent operations, and the next row of the run waits for its end. Taking
/// turns between the two batches of a pair gives the processor a second chain for the gaps. All is inlined, so that the
/// workers' lanes stay in registers as far as there are any, and the context is a copy, which no store of theirs can
/// alias.
template <class Worker, class Context>
[[gnu::flatten]] void sweepBatches(SolverArray<SolverBatch> const& batches, SolverConstraint const* constraints,
                                   Context const context)
{
    auto const advance = [constraints](Worker& worker, unsigned int& index) {
        worker.visit(index);
        index = constraints[index].next;
    };
    for (unsigned int pair = 0; pair < batches.getCardinality(); pair += 2) {
        unsigned int firstIndex = batches[pair].firstConstraint;
        unsigned int secondIndex = batches[pair + 1].firstConstraint;
        Worker first(batches[pair], context);
        if (secondIndex != notFound) {
            Worker second(batches[pair + 1], context);
            while (firstIndex != notFound && secondIndex != notFound) {
                advance(first, firstIndex);
                advance(second, secondIndex);
            }
            while (secondIndex != notFound)
                advance(second, secondIndex);
            second.finish();
        }
        while (firstIndex != notFound)
            advance(first, firstIndex);
        first.finish();
    }
}

} // namespace tvk
