// The engine's step.
#include "core/tvk_engine.h"

#include "core/tvk_action.h"
#include "core/tvk_interaction.h"
#include "core/tvk_module.h"
#include "foundation/tvk_agent.h"
#include "foundation/tvk_assert.h"
#include "platform/tvk_scopedfloatmode.h"

#include <cmath>
#include <utility>

namespace tvk {

namespace {

// Steps are numbered across all engines, so that an action that moves to another engine cannot take a step of that
// engine for one it has had.
std::uint64_t stepsBegun = 0;

} // namespace

void Engine::simulate(float dt)
{
    if (!(dt >= 0.0f && std::isfinite(dt)))
        fatalError("Engine::simulate: the time step dt must be zero or positive, and finite");
    ScopedFloatMode const floatMode;
    timeStep = dt;
    currentStep = ++stepsBegun;

    commit();
    applyPendingActivity();
    updateActions();
    forEachModule(&Module::beforeInteract, dt);
    runInteractions();
    forEachModule(&Module::afterInteract, dt);
    updateEntities();
    forEachModule(&Module::afterUpdate, dt);
    forEachModule(&Module::afterSimulate, dt);
    handleDeactivation();
    deliverEvents();
    reduceInteractionPool();
    forEachModule(&Module::endSimulationStep, dt);

    if (Agent::isConnected()) {
        Agent::pollInput();
        Agent::sendPerformanceStatistics();
        Agent::sendMemoryProfile();
    }
}

void Engine::updateActions()
{
    for (SetWalk walk(activeEntities); Entity* const entity = walk.next();) {
        if (!entity->actions.isEmpty())
            updateActionsOf(entity);
    }
}

void Engine::updateActionsOf(Entity* entity)
{
    // Removing an action moves the last one into its place, possibly behind the sweep; the next sweep finds it.
    // Each action runs once in the step, also when it leaves and comes back, and whenever it joined.
    RemovalWatch const watch(this, entity);
    for (bool hasUpdated = true; hasUpdated;) {
        hasUpdated = false;
        for (unsigned int index = 0; index < entity->actions.getCardinality(); ++index) {
            Action* const action = entity->actions[index];
            if (std::exchange(action->lastUpdatedStep, currentStep) == currentStep)
                continue;
            hasUpdated = true;
            action->onUpdate(timeStep);
            if (watch.isRemoved())
                return;
        }
    }
}

/// Runs in passes: the first takes the active interactions, each later one those that the pass before activated. Each
/// runs once in the step, also when a hook lulls one of its entities after it has run and a later pass wakes it.
void Engine::runInteractions()
{
    Set<Interaction*>& toRun = interactionsToRun;
    Set<Interaction*>& activeBeforePass = interactionsActiveBeforePass;

    toRun = activeInteractions;
    while (!toRun.isEmpty()) {
        activeBeforePass = activeInteractions;
        for (SetWalk walk(toRun); Interaction* const interaction = walk.next();)
            runInteraction(interaction);
        toRun.clear();

        for (SetWalk<Entity> walk(entitiesToWake); Entity* const entity = walk.next();)
            entity->setActive(true);
        entitiesToWake.clear();

        toRun = activeInteractions;
        toRun.subtract(&activeBeforePass);
        activeBeforePass.clear();
    }
}

void Engine::runInteraction(Interaction* interaction)
{
    if (std::exchange(interaction->lastRunStep, currentStep) == currentStep)
        return;
    RemovalWatch const watch(this, interaction);
    interaction->onInteract(timeStep);
    if (watch.isRemoved() || !interaction->hasContact())
        return;

    for (Entity* entity : {interaction->getEntity1(), interaction->getEntity2()}) {
        if (entity->isActive() || !entity->canActivate())
            continue;
        // The engine would not hear of the deletion of a joint's removed entity, so it keeps no pointer to one.
        if (entity->isInsertedIntoEngine())
            entitiesToWake.insert(entity);
        else
            entity->setActive(true);
    }
}

void Engine::updateEntities()
{
    for (SetWalk walk(activeEntities); Entity* const entity = walk.next();)
        entity->onUpdate(timeStep);
}

} // namespace tvk
