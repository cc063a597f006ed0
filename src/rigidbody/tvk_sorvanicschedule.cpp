// Finds each row its lane. The batches are worked off in order, and a run goes to a later pair than every run before
// it with which it shares a dynamic body: so each body meets its rows in the order in which they were given.
#include "rigidbody/tvk_sorvanicrecords.h"
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_rbconstraint.h"

#include <algorithm>
#include <utility>

namespace tvk {

/// Takes the next place in the row's run, and appends the source that names it.
SolverSource& SorvanicSolver::place(RBConstraint* row)
{
    if (row->getBody1() != run.body1 || row->getBody2() != run.body2)
        beginRun(row->getBody1(), row->getBody2());
    constraints.reserve(constraints.getCardinality() + 1);
    sources.reserve(sources.getCardinality() + 1);

    unsigned int& link =
        run.constraint == notFound ? batches[run.batch].firstConstraint : constraints[run.constraint].next;
    if (link == notFound) {
        link = constraints.getCardinality();
        constraints.append();
    }
    run.constraint = link;

    SolverSource& source = sources.append();
    source.row = row;
    source.constraint = run.constraint;
    source.lane = static_cast<std::uint16_t>(run.lane);
    return source;
}

void SorvanicSolver::beginRun(RigidBody* body1, RigidBody* body2)
{
    unsigned int const index1 = insertBody(body1);
    unsigned int const index2 = insertBody(body2);
    unsigned int const batchIndex = findOpenBatch(std::max(bodies[index1].earliestBatch, bodies[index2].earliestBatch));
    SolverBatch& batch = batches[batchIndex];
    run = {body1, body2, batchIndex, batch.usedLanes++, notFound};

    auto const occupy = [&](SolverBatch::Side& side, unsigned int index) {
        SolverBody& record = bodies[index];
        side.bodies[run.lane] = index;
        if (record.kind == SolverBody::AWAKE)
            side.targets[run.lane] = index;
        // A sleeping body counts, because the pre-step friction moves it.
        if (record.kind != SolverBody::STATIC)
            record.earliestBatch = batchIndex - batchIndex % 2 + 2;
    };
    occupy(batch.side1, index1);
    occupy(batch.side2, index2);
}

/// The first batch from `earliest` on that has a free lane; the first of a new pair if none has.
unsigned int SorvanicSolver::findOpenBatch(unsigned int earliest)
{
    unsigned int open = earliest;
    while (open < batches.getCardinality() && batches[open].usedLanes == laneCount)
        open = batches[open].nextCandidate;
    // The full batches just passed now lead straight here, which keeps all searches together close to linear.
    for (unsigned int full = earliest; full != open;)
        full = std::exchange(batches[full].nextCandidate, open);

    if (open == batches.getCardinality()) {
        batches.reserve(open + 2);
        batches.append().nextCandidate = open + 1;
        batches.append().nextCandidate = open + 2;
    }
    return open;
}

} // namespace tvk
