#pragma once

#include "foundation/tvk_array.h"

namespace tvk {

class BoundedEntity;
class Element;
class Engine;

/// The broad phase: finds the elements whose bounds begin or cease to overlap, and has the engine create or destroy
/// their interactions. It belongs to the engine it is handed to.
///
/// Creating and destroying run the host's hooks, which may remove and delete any element and call the detector
/// again. So a detector reads the array it is given before it calls the engine, and drops what it has yet to report
/// about an element in `onElementRemoved`.
class TVK_API ProximityDetector {
    TVK_ALLOCATED(ProximityDetector)

public:
    ProximityDetector() = default;
    ProximityDetector(ProximityDetector const&) = delete;
    ProximityDetector& operator=(ProximityDetector const&) = delete;
    virtual ~ProximityDetector() = default;

    virtual void onBoundedEntityInserted(BoundedEntity* /*entity*/) {}
    virtual void onBoundedEntityRemoved(BoundedEntity* /*entity*/) {}
    /// The element has no bounds, and pairs with nothing, until it appears in an `update`.
    virtual void onElementInserted(Element* /*element*/) {}
    /// The engine has destroyed the element's interactions already.
    virtual void onElementRemoved(Element* /*element*/) {}

    /// Takes in the new bounds of these elements, and reports the overlaps that began and ended.
    virtual void update(Array<Element*> const* elements) = 0;
    /// Creates the interactions that the present overlaps of these elements lack.
    virtual void synchronize(Array<Element*> const* elements) = 0;
    /// The test by which `update` ends a pair, for the engine to apply when it makes one itself. By default: whether
    /// the stored bounds do more than touch.
    virtual bool areOverlapping(Element* element1, Element* element2) const;

    Engine* getEngine() const { return engine; }

protected:
    void setEngine(Engine* newEngine) { engine = newEngine; }

private:
    friend class Engine;

    Engine* engine = nullptr;
};

} // namespace tvk
