// The numbers and names by which hosts, their saved data and their memory reports know the library's classes. They
// are written out here, not taken from the headers, so that none can change unnoticed.

#include "support/polyhedra.h"
#include "support/world.h"
#include "tovak.h"

#include <kwcommon.h>

#include <cwchar>
#include <map>
#include <set>
#include <string>

using namespace tvk;
using namespace test;

namespace {

/// Notes the memory tag of the first block that a function takes: for a `new`, that of the object itself.
class TagWatch : public DebugAllocator {
public:
    // Puts itself in place as the allocator of the library's memory manager, so that requests made
    // through the manager arrive in `allocate` below. The watch therefore has to be alive before
    // the first function is handed to `getTagOf`.
    TagWatch() { MemoryManager::setAllocator(this); }
    ~TagWatch() override { MemoryManager::flush(); }

    // The tag is a scoped one, current only while the request is being made, so it is read here,
    // inside the request, and not afterwards. The block itself comes from DebugAllocator as usual.
    void* allocate(unsigned int size) override
    {
        wchar_t const* const tag = kwMallocScopedMemoryTag::GetCurrent();
        // The wide tag is narrowed character by character, which keeps the text intact only as
        // long as tags are plain ASCII. A request under no tag is noted as an empty string, so
        // that it still counts as a request.
        tags.push_back(tag ? std::string(tag, tag + std::wcslen(tag)) : "");
        return DebugAllocator::allocate(size);
    }

    // An empty answer has two meanings: nothing reached this allocator, or the first request
    // carried no tag. The rows that expect "" in the tag test cannot tell the two apart.
    std::string getTagOf(void (*allocateAndFree)())
    {
        // Without this the front of the list would still be the tag of the first function ever
        // watched, and later calls would repeat it.
        tags.clear();
        allocateAndFree();
        return tags.empty() ? "" : tags.front();
    }

private:
    // In the order of the requests since the last `getTagOf`.
    std::vector<std::string> tags;
};

// Calls the operators of the class by hand and constructs nothing. That way a class needs no
// usable constructor to be asked, and no constructor can add requests of its own. Name lookup
// finds an inherited operator too: a struct such as AnyElement<Element>, which declares none, is
// answered by its base and so yields the base's tag.
template <class Class>
void takeAndReturnBlock()
{
    // No destructor is due, since the block never held an object. It goes back through the
    // operator delete that belongs to the operator new which supplied it.
    Class::operator delete(Class::operator new(sizeof(Class)));
}

// Abstract classes are asked through the least that a host could derive from them.

template <class Base>
struct AnyElement : Base {
    // The answers in this and the following structs only make the classes concrete. None of the
    // structs overrides the class ID, the class name, the capabilities or `createNewInstance`, so
    // what the tests read there is still the answer of the library's class.
    unsigned int getElementId() const override { return 0; }
    void computeBounds(AABB&) override {}
};

// AnyElement does not serve here, because the bounds to be overridden take a frame as well.
struct AnyRBElement : RBElement {
    unsigned int getElementId() const override { return 0; }
    void computeBounds(AABB&, Frame const&) override {}
};

struct AnyCastElement : ShapeCastElement {
    unsigned int getElementId() const override { return 0; }
    void computeBounds(AABB&, Frame const&) override {}
    Direction getNormalAtLocalPoint(Point const&) const override { return {}; }
};

// Stands between no entities at all, so it must not be given to code that follows its two ends.
struct AnyInteraction : Interaction {
    Entity* getEntity1() const override { return nullptr; }
    Entity* getEntity2() const override { return nullptr; }
};

// A shape that no line hits. The output arguments are left untouched, so a caller may not read
// them after either call.
struct AnyGeometry : RBGeometry {
    bool getLineIntersections(Point const&, Point const&, Array<float>*, Array<Direction>*, int*, Array<int>*,
                              Array<int>*) const override
    {
        return false;
    }
    Point getClosestPoint(Point const&, bool*, Direction*, int*, int*, int*, ElementInteraction*) const override
    {
        return {};
    }
};

// A mesh without triangles. Besides having a row in the class table it is the shape behind the
// custom mesh element in `addEveryElement`, where only the types of the elements matter and not
// whether anything touches.
struct AnyMesh : RBCustomTriangleMeshGeometry {
    void collectTriangles(AABB const&, Array<RBTriangle>*, int*, ElementInteraction*) const override {}
};

// The type is an arbitrary choice. The table expects `createNewInstance` to yield 2007 here, a
// plain RBJoint, since the answer is inherited from that base.
struct AnyCharacterJoint : CharacterJoint {
    CharacterJointType getType() const override { return BALL; }
};

// Its row expects a new instance of class 1013, the ElementInteraction from which the answer is
// inherited; the same goes for AnyCastPair.
struct AnySensorPair : SensorInteraction {
    bool computeOverlap() override { return false; }
};

struct AnyCastPair : ShapeCastInteraction {
    bool forceCast(float) override { return false; }
};

/// Reaches a protected default constructor.
template <class Base>
struct Derived : Base {
    // A derived class may call a protected constructor of its base, where `new Base` from outside
    // would not compile.
    Derived() {}
};

// Stands for no base, no new instance, no created item and no pair. It works because no row has
// the ID 0: `findClass(none)` is null, which is what ends a walk up the bases.
constexpr unsigned int none = 0;
// The scans stop before this number. It has to stay above the highest ID in use, 11045 in the
// table below; a class numbered 12000 or more would escape the capability and creation tests until
// this is raised.
constexpr unsigned int idLimit = 12000;

// One row sets what is written out by hand against what the class itself says. The members up to
// `isCreatedById` are expectations; the rest are filled in from the class by the functions below.
struct ItemClass {
    char const* name;
    unsigned int id;
    // The nearest base with an ID, or `none` for a class that has no such base. That base needs a
    // row of its own, or the walk up the bases breaks off there and the capabilities no longer
    // match.
    unsigned int baseId;
    /// The class of what `createNewInstance` makes.
    unsigned int newInstanceId;
    // Whether the engine, and the module whose thousand the ID falls into, must make the class
    // from its number. For a class without this flag they must return null.
    bool isCreatedById;

    // Taken from the static functions of the class, to be compared with the written `id` and
    // `name`.
    unsigned int staticId;
    char const* staticName;
    // The object belongs to the caller.
    Item* (*make)();
    // Takes and returns one raw block, for reading the memory tag.
    void (*allocate)();
};

// An abstract class cannot be made this way, not even through Derived, so such classes enter the
// table as one of the Any structs.
template <class Class>
Item* make()
{
    // The trait is judged from outside the class, so a protected constructor counts as absent and
    // Derived is chosen. Only the chosen type is ever instantiated.
    return new std::conditional_t<std::is_default_constructible_v<Class>, Class, Derived<Class>>;
}

/// A class whose `createNewInstance` answers as its base's does.
template <class Class>
constexpr ItemClass withoutFactory(char const* name, unsigned int id, unsigned int baseId, unsigned int newInstanceId)
{
    // The values fill ItemClass in the order of its members, so a new member there has to be added
    // here at the same place. As the table is constexpr, `classID` and `className` have to be
    // usable in constant expressions.
    return {name,
            id,
            baseId,
            newInstanceId,
            false,
            Class::classID(),
            Class::className(),
            make<Class>,
            takeAndReturnBlock<Class>};
}

// For a class that makes its own kind: the ID doubles as the ID of the new instance.
template <class Class>
constexpr ItemClass plain(char const* name, unsigned int id, unsigned int baseId)
{
    return withoutFactory<Class>(name, id, baseId, id);
}

/// A class that `createInstanceOf` makes as well.
template <class Class>
constexpr ItemClass byId(char const* name, unsigned int id, unsigned int baseId)
{
    // Starts from a plain row, so the class is also expected to make its own kind through
    // `createNewInstance`.
    ItemClass row = plain<Class>(name, id, baseId);
    row.isCreatedById = true;
    return row;
}

// The order of the rows does not matter, since they are looked up by ID. A class that can be
// created by ID but has no row here makes the creation test fail, because `none` is expected for
// an unknown number. Wrapped classes are listed under the name of the library's class and not of
// the wrapper.
constexpr ItemClass itemClasses[] = {
    // The engine
    plain<Entity>("Entity", 1003, none),
    plain<BoundedEntity>("BoundedEntity", 1005, 1003),
    withoutFactory<AnyElement<Element>>("Element", 1006, none, none),
    withoutFactory<AnyInteraction>("Interaction", 1011, none, none),
    plain<EntityInteraction>("EntityInteraction", 1012, 1011),
    plain<ElementInteraction>("ElementInteraction", 1013, 1011),
    byId<InteractionBlock>("InteractionBlock", 1014, none),
    plain<Event>("Event", 1015, none),
    plain<Module>("Module", 1017, none),
    plain<EntityActivationEvent>("EntityActivationEvent", 1018, 1015),
    plain<InteractionActivatedEvent>("InteractionActivatedEvent", 1020, 1015),
    plain<InteractionDeactivatedEvent>("InteractionDeactivatedEvent", 1021, 1015),
    plain<InteractionCreatedEvent>("InteractionCreatedEvent", 1022, 1015),
    plain<InteractionDestroyedEvent>("InteractionDestroyedEvent", 1023, 1015),
    withoutFactory<Action>("Action", 1027, none, none),
    // Rigid bodies, their rows and their joints
    plain<RigidBodyModule>("RigidBodyModule", 2019, 1017),
    byId<RigidBody>("RigidBody", 2002, 1005),
    byId<RBMaterial>("RBMaterial", 2005, none),
    plain<RBMotionEvent>("RBMotionEvent", 2020, 1015),
    plain<RBContactEvent>("RBContactEvent", 2015, 1015),
    plain<RBSolveConstraintsEvent>("RBSolveConstraintsEvent", 2022, 1015),
    plain<RBBrokenJointEvent>("RBBrokenJointEvent", 2016, 1015),
    plain<RBConstraint>("RBConstraint", 2008, none),
    byId<RBPointConstraint>("RBPointConstraint", 2021, 2008),
    byId<RBContactConstraint>("RBContactConstraint", 2010, 2021),
    byId<RBAngularConstraint>("RBAngularConstraint", 2018, 2008),
    byId<RBLinearConstraint>("RBLinearConstraint", 2017, 2008),
    byId<RBAngularLinearConstraint>("RBAngularLinearConstraint", 2073, 2008),
    plain<RBJoint>("RBJoint", 2007, 1012),
    byId<RBAngularMotor>("RBAngularMotor", 2044, 2007),
    byId<RBLinearMotor>("RBLinearMotor", 2058, 2007),
    plain<RBBreakableJoint>("RBBreakableJoint", 2071, 2007),
    byId<RBAngularJointLimit>("RBAngularJointLimit", 2023, 2071),
    byId<RBLinearJointLimit>("RBLinearJointLimit", 2043, 2071),
    byId<RBBallJoint>("RBBallJoint", 2024, 2071),
    byId<RBFixedJoint>("RBFixedJoint", 2032, 2071),
    byId<RBFixedOrientationJoint>("RBFixedOrientationJoint", 2041, 2071),
    byId<RBHingeJoint>("RBHingeJoint", 2035, 2071),
    byId<RBPrismaticJoint>("RBPrismaticJoint", 2042, 2071),
    byId<RBSlidingJoint>("RBSlidingJoint", 2036, 2071),
    byId<RBSpringDamper>("RBSpringDamper", 2039, 2071),
    byId<RBAngularSpringDamper>("RBAngularSpringDamper", 2040, 2071),
    // Shapes
    withoutFactory<AnyGeometry>("RBGeometry", 2001, none, none),
    byId<RBSphereGeometry>("RBSphereGeometry", 2012, 2001),
    byId<RBConvexPolyhedronGeometry>("RBConvexPolyhedronGeometry", 2013, 2001),
    byId<RBCapsuleGeometry>("RBCapsuleGeometry", 2049, 2001),
    byId<RBBoxGeometry>("RBBoxGeometry", 2060, 2001),
    withoutFactory<AnyMesh>("RBCustomTriangleMeshGeometry", 2062, 2001, none),
    byId<RBHeightFieldGeometry>("RBHeightFieldGeometry", 2014, 2062),
    byId<RBTriangleMeshGeometry>("RBTriangleMeshGeometry", 2045, 2062),
    withoutFactory<AnyRBElement>("RBElement", 2003, 1006, none),
    byId<RBSphereElement>("RBSphereElement", 2037, 2003),
    byId<RBConvexPolyhedronElement>("RBConvexPolyhedronElement", 2029, 2003),
    byId<RBHeightFieldElement>("RBHeightFieldElement", 2033, 2003),
    byId<RBCapsuleElement>("RBCapsuleElement", 2050, 2003),
    byId<RBBoxElement>("RBBoxElement", 2059, 2003),
    byId<RBCustomTriangleMeshElement>("RBCustomTriangleMeshElement", 2063, 2003),
    byId<RBTriangleMeshElement>("RBTriangleMeshElement", 2046, 2063),
    // Collision detectors
    plain<RBCollisionDetector>("RBCollisionDetector", 2006, 1013),
    plain<RBSingleContactCollisionDetector>("RBSingleContactCollisionDetector", 2054, 2006),
    plain<RBSphereSphereDetector>("RBSphereSphereDetector", 2038, 2054),
    plain<RBConvexPolyhedronSphereDetector>("RBConvexPolyhedronSphereDetector", 2031, 2054),
    plain<RBCapsuleSphereDetector>("RBCapsuleSphereDetector", 2053, 2054),
    plain<RBBoxSphereDetector>("RBBoxSphereDetector", 2065, 2054),
    plain<RBMultipleContactCollisionDetector>("RBMultipleContactCollisionDetector", 2055, 2006),
    plain<RBCapsuleDetector>("RBCapsuleDetector", 2052, 2055),
    plain<RBConvexPolyhedronCapsuleDetector>("RBConvexPolyhedronCapsuleDetector", 2051, 2055),
    plain<RBBoxDetector>("RBBoxDetector", 2061, 2055),
    plain<RBBoxHeightFieldDetector>("RBBoxHeightFieldDetector", 2067, 2055),
    plain<RBCapsuleHeightFieldDetector>("RBCapsuleHeightFieldDetector", 2056, 2055),
    plain<RBConvexPolyhedronHeightFieldDetector>("RBConvexPolyhedronHeightFieldDetector", 2030, 2055),
    plain<RBHeightFieldSphereDetector>("RBHeightFieldSphereDetector", 2034, 2055),
    plain<RBCachingDetector>("RBCachingDetector", 2072, 2006),
    // These two stand on a template, whose type information a class derived outside a DLL needs as well.
    plain<Derived<RBConvexPolyhedronDetector>>("RBConvexPolyhedronDetector", 2028, 2072),
    plain<Derived<RBConvexPolyhedronBoxDetector>>("RBConvexPolyhedronBoxDetector", 2074, 2072),
    plain<RBBoxCapsuleDetector>("RBBoxCapsuleDetector", 2066, 2072),
    plain<RBCustomTriangleMeshCollisionDetector>("RBCustomTriangleMeshCollisionDetector", 2068, 2006),
    plain<RBSphereCustomTriangleMeshDetector>("RBSphereCustomTriangleMeshDetector", 2047, 2068),
    plain<RBCapsuleCustomTriangleMeshDetector>("RBCapsuleCustomTriangleMeshDetector", 2057, 2068),
    plain<RBConvexPolyhedronCustomTriangleMeshDetector>("RBConvexPolyhedronCustomTriangleMeshDetector", 2064, 2068),
    plain<RBBoxCustomTriangleMeshDetector>("RBBoxCustomTriangleMeshDetector", 2069, 2068),
    // Characters
    plain<CharacterModule>("CharacterModule", 8001, 1017),
    byId<Character>("Character", 8002, 1005),
    byId<CharacterElement>("CharacterElement", 8003, 1006),
    byId<Bone>("Bone", 8007, none),
    withoutFactory<AnyCharacterJoint>("CharacterJoint", 8013, 2007, 2007),
    byId<CharacterJointBall>("CharacterJointBall", 8014, 8013),
    byId<CharacterJointHinge>("CharacterJointHinge", 8015, 8013),
    byId<CharacterRigidBody>("CharacterRigidBody", 8017, 2002),
    plain<CharacterMotionEvent>("CharacterMotionEvent", 8018, 1015),
    plain<CharacterInteraction>("CharacterInteraction", 8006, 1013),
    plain<CharacterRBCollisionDetector>("CharacterRBCollisionDetector", 8021, 1013),
    plain<CharacterRBInteraction>("CharacterRBInteraction", 8020, 8021),
    plain<CharacterRBCustomTriangleMeshDetector>("CharacterRBCustomTriangleMeshDetector", 8022, 8021),
    plain<CharacterRBSphereDetector>("CharacterRBSphereDetector", 8023, 8021),
    plain<CharacterRBBoxDetector>("CharacterRBBoxDetector", 8024, 8021),
    plain<CharacterRBCapsuleDetector>("CharacterRBCapsuleDetector", 8025, 8021),
    plain<CharacterRBConvexPolyhedronDetector>("CharacterRBConvexPolyhedronDetector", 8026, 8021),
    plain<CharacterRBHeightFieldDetector>("CharacterRBHeightFieldDetector", 8027, 8021),
    // Vehicles
    plain<VehicleModule>("VehicleModule", 5000, 1017),
    plain<Vehicle>("Vehicle", 5001, 2002),
    plain<VWheelElement>("VWheelElement", 5003, 1006),
    plain<VWheelRBInteraction>("VWheelRBInteraction", 5004, 1013),
    plain<VWheelRBCustomTriangleMeshInteraction>("VWheelRBCustomTriangleMeshInteraction", 5012, 5004),
    byId<VWheelMaterial>("VWheelMaterial", 5005, 2005),
    byId<VBrushWheelMaterial>("VBrushWheelMaterial", 5007, 5005),
    plain<VWheelGroundContactEvent>("VWheelGroundContactEvent", 5008, 1015),
    plain<VMotorDrivingEvent>("VMotorDrivingEvent", 5009, 1015),
    plain<VMotorDrivenEvent>("VMotorDrivenEvent", 5010, 1015),
    // Sensors
    plain<SensorModule>("SensorModule", 9018, 1017),
    withoutFactory<Sensor>("Sensor", 9009, 1005, 1005),
    byId<SphereSensor>("SphereSensor", 9001, 9009),
    byId<LineSensor>("LineSensor", 9003, 9009),
    byId<BoxSensor>("BoxSensor", 9005, 9009),
    withoutFactory<AnyElement<SensorElement>>("SensorElement", 9010, 1006, none),
    byId<SphereSensorElement>("SphereSensorElement", 9002, 9010),
    byId<LineSensorElement>("LineSensorElement", 9004, 9010),
    byId<BoxSensorElement>("BoxSensorElement", 9006, 9010),
    withoutFactory<AnySensorPair>("SensorInteraction", 9011, 1013, 1013),
    plain<SphereSensorRBInteraction>("SphereSensorRBInteraction", 9012, 9011),
    plain<BoxSensorRBSphereInteraction>("BoxSensorRBSphereInteraction", 9013, 9011),
    plain<BoxSensorRBBoxInteraction>("BoxSensorRBBoxInteraction", 9014, 9011),
    plain<BoxSensorRBCapsuleInteraction>("BoxSensorRBCapsuleInteraction", 9015, 9011),
    plain<BoxSensorRBConvexPolyhedronInteraction>("BoxSensorRBConvexPolyhedronInteraction", 9016, 9011),
    plain<LineSensorRBInteraction>("LineSensorRBInteraction", 9017, 9011),
    plain<SensorEnterEvent>("SensorEnterEvent", 9019, 1015),
    plain<SensorLeaveEvent>("SensorLeaveEvent", 9020, 1015),
    // Shape casts
    plain<ShapeCastModule>("ShapeCastModule", 11000, 1017),
    byId<ShapeCast>("ShapeCast", 11001, 1005),
    byId<ShapeCastEvent>("ShapeCastEvent", 11003, 1015),
    withoutFactory<AnyCastElement>("ShapeCastElement", 11002, 1006, none),
    byId<PointShapeCastElement>("PointShapeCastElement", 11004, 11002),
    byId<SphereShapeCastElement>("SphereShapeCastElement", 11005, 11002),
    byId<CapsuleShapeCastElement>("CapsuleShapeCastElement", 11006, 11002),
    byId<BoxShapeCastElement>("BoxShapeCastElement", 11007, 11002),
    withoutFactory<AnyCastPair>("ShapeCastInteraction", 11008, 1013, 1013),
    byId<PointShapeCastRBInteraction>("PointShapeCastRBInteraction", 11010, 11008),
    byId<PointShapeCastRBCustomTriangleMeshInteraction>("PointShapeCastRBCustomTriangleMeshInteraction", 11011, 11008),
    byId<PointShapeCastCharacterInteraction>("PointShapeCastCharacterInteraction", 11012, 11008),
    byId<SphereShapeCastRBSphereInteraction>("SphereShapeCastRBSphereInteraction", 11020, 11008),
    byId<SphereShapeCastRBCapsuleInteraction>("SphereShapeCastRBCapsuleInteraction", 11021, 11008),
    byId<SphereShapeCastRBBoxInteraction>("SphereShapeCastRBBoxInteraction", 11022, 11008),
    byId<SphereShapeCastRBConvexPolyhedronInteraction>("SphereShapeCastRBConvexPolyhedronInteraction", 11023, 11008),
    byId<SphereShapeCastRBCustomTriangleMeshInteraction>("SphereShapeCastRBCustomTriangleMeshInteraction", 11024,
                                                         11008),
    byId<SphereShapeCastCharacterInteraction>("SphereShapeCastCharacterInteraction", 11025, 11008),
    byId<CapsuleShapeCastRBSphereInteraction>("CapsuleShapeCastRBSphereInteraction", 11030, 11008),
    byId<CapsuleShapeCastRBCapsuleInteraction>("CapsuleShapeCastRBCapsuleInteraction", 11031, 11008),
    byId<CapsuleShapeCastRBBoxInteraction>("CapsuleShapeCastRBBoxInteraction", 11032, 11008),
    byId<CapsuleShapeCastRBConvexPolyhedronInteraction>("CapsuleShapeCastRBConvexPolyhedronInteraction", 11033, 11008),
    byId<CapsuleShapeCastRBCustomTriangleMeshInteraction>("CapsuleShapeCastRBCustomTriangleMeshInteraction", 11034,
                                                          11008),
    byId<CapsuleShapeCastCharacterInteraction>("CapsuleShapeCastCharacterInteraction", 11035, 11008),
    byId<BoxShapeCastRBSphereInteraction>("BoxShapeCastRBSphereInteraction", 11040, 11008),
    byId<BoxShapeCastRBCapsuleInteraction>("BoxShapeCastRBCapsuleInteraction", 11041, 11008),
    byId<BoxShapeCastRBBoxInteraction>("BoxShapeCastRBBoxInteraction", 11042, 11008),
    byId<BoxShapeCastRBConvexPolyhedronInteraction>("BoxShapeCastRBConvexPolyhedronInteraction", 11043, 11008),
    byId<BoxShapeCastRBCustomTriangleMeshInteraction>("BoxShapeCastRBCustomTriangleMeshInteraction", 11044, 11008),
    byId<BoxShapeCastCharacterInteraction>("BoxShapeCastCharacterInteraction", 11045, 11008),
    // The scene reader
    plain<ReaderModule>("ReaderModule", 6000, 1017),
    plain<UserDataEvent>("UserDataEvent", 6001, 1015),
};

// Gives the first row with the ID, and null for `none` or an unknown number. Callers compare the
// address of the result, so it must point into the table and not at a copy.
ItemClass const* findClass(unsigned int id)
{
    for (ItemClass const& row : itemClasses) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

using Ids = std::set<unsigned int>;

// Asks for each number below `idLimit` instead of only the expected ones, so that a capability too
// many shows up as well as one too few. It is a template so that drive train parts and connections
// can be asked in the same way as items.
template <class Object>
Ids getCapabilities(Object const& object)
{
    Ids ids;
    for (unsigned int id = 0; id < idLimit; ++id) {
        if (object.hasCapability(id))
            ids.insert(id);
    }
    return ids;
}

/// Deletes the item.
unsigned int takeClassId(Item* item)
{
    // The temporary owner lives until the end of the full expression, so the ID is read before the
    // item is deleted. Null gives `none`, and so would a plain Item, whose class ID is 0.
    return item ? std::unique_ptr<Item>(item)->getClassID() : none;
}

/// The class of the pair that the engine makes for each two element types, the lower type first.
using PairClasses = std::map<std::pair<unsigned int, unsigned int>, unsigned int>;

// Shorthand for several pairs with one class: {2, {4, 5, 8}, 2047} stands for the pairs 2-4, 2-5
// and 2-8.
struct PairRow {
    unsigned int type;
    std::vector<unsigned int> otherTypes;
    unsigned int classId;
};

// If two rows name the same pair, the later one wins and the map comes out smaller. The size
// checks in the last test are there to notice that.
PairClasses listPairs(std::vector<PairRow> const& rows)
{
    PairClasses pairs;
    for (PairRow const& row : rows) {
        // Puts the lower type first whichever way the row is written: {6, {2}, 2053} is filed
        // under 2 and 6, where `findPairs` will look for it too.
        for (unsigned int other : row.otherTypes)
            pairs[std::minmax(row.type, other)] = row.classId;
    }
    return pairs;
}

/// Inserts one element of every type, each in an entity of its own.
std::vector<Element*> addEveryElement(World& world)
{
    // The result has sixteen elements: seven of rigid bodies, one each of a character and a
    // vehicle, three of sensors and four of shape casts. A new element type has to be added here,
    // or its pairs are never tried.
    std::vector<Element*> elements;
    // Reads the head of the entity's list, so the entity must already have its element when it is
    // noted.
    auto const note = [&](BoundedEntity* entity) { elements.push_back(entity->getElements()->getHead()); };

    note(world.addSphere({}));
    note(world.addBox({}));
    note(world.addCapsule({}));
    note(world.addPolyhedron({}, cubeData()));
    // Four heights for a grid of two by two, all zero.
    float const heights[4] = {};
    // `attach` hands back the element itself, so there is no entity to look it up in.
    elements.push_back(world.attach<RBHeightFieldElement>(
        world.addBody(), world.make<RBHeightFieldGeometry>(heights, 2, 2, 1.0f, 1.0f)));
    elements.push_back(world.attach<RBTriangleMeshElement>(world.addBody(), world.make<RBTriangleMeshGeometry>()));
    elements.push_back(world.attach<RBCustomTriangleMeshElement>(world.addBody(), world.make<AnyMesh>()));

    note(world.add<Character>(new Bone("root", Frame(), 1.0f, nullptr)));

    // The vehicle gets its element from the wheel, so the wheel goes in before the vehicle is
    // noted.
    auto* const vehicle = world.add<Vehicle>(Frame(), 1.0f, Matrix());
    vehicle->insertComponent(new VWheel);
    note(vehicle);

    note(world.add<SphereSensor>(1.0f));
    note(world.add<LineSensor>(1.0f));
    note(world.add<BoxSensor>(Point(1, 1, 1)));

    for (Element* element :
         std::initializer_list<Element*>{new PointShapeCastElement, new SphereShapeCastElement(1),
                                         new CapsuleShapeCastElement(1, 1), new BoxShapeCastElement(1, 1, 1)}) {
        world.add<ShapeCast>(Frame(), Direction(1, 0, 0), 1.0f, ShapeCast::NEAREST_CONTACT)->insertElement(element);
        elements.push_back(element);
    }
    return elements;
}

/// Has the engine pair each of the first elements with each of the second, so both orders of every two types.
PairClasses findPairs(Engine& engine, std::vector<Element*> const& first, std::vector<Element*> const& second)
{
    // Two lists of sixteen elements make 256 attempts but only 136 entries, 16 * 17 / 2, because
    // both orders of two different types share one key.
    PairClasses pairs;
    for (Element* element1 : first) {
        for (Element* element2 : second) {
            ElementInteraction* const pair = engine.createVolatileInteractionBetween(element1, element2);
            // A missing pair is recorded as well. Otherwise a pair that the engine makes in only
            // one order would look like a pair that was met once.
            unsigned int const classId = pair ? pair->getClassID() : none;
            // `emplace` leaves an existing entry alone and returns it. Sphere before box stores
            // 2065 under 2 and 7; box before sphere then gets that entry back, and its own class
            // is compared with it. On the first meeting the comparison is of a value with itself.
            auto const entry =
                pairs.emplace(std::minmax({element1->getElementId(), element2->getElementId()}), classId).first;
            EXPECT_EQ(entry->second, classId) << "in the other order";
            if (pair)
                engine.destroyVolatileInteraction(pair);
        }
    }
    // Only now, with both orders compared, can the missing pairs go. `erase` returns the entry
    // after the removed one, so the loop must not advance a second time.
    for (auto entry = pairs.begin(); entry != pairs.end();)
        entry = entry->second == none ? pairs.erase(entry) : std::next(entry);
    return pairs;
}

} // namespace

TEST(Classes, ItemsKnowTheirIdNameAndBasesAndMakeTheirLike)
{
    // Declared first, so that it is destroyed after the items made below.
    MemoryCheck const memory;
    for (ItemClass const& row : itemClasses) {
        SCOPED_TRACE(row.name);
        // The search stops at the first row with the ID. A second row with the same number gets
        // the address of the other one and fails.
        EXPECT_EQ(findClass(row.id), &row) << "two classes share an ID";
        EXPECT_EQ(row.staticId, row.id);
        EXPECT_STREQ(row.staticName, row.name);

        std::unique_ptr<Item> const item(row.make());
        EXPECT_EQ(item->getClassID(), row.id);
        EXPECT_STREQ(item->getClassName(), row.name);
        // For most rows this is the class itself. A Sensor answers 1005, as its base BoundedEntity
        // does, and an abstract class without such a base gives null and so `none`.
        EXPECT_EQ(takeClassId(item->createNewInstance()), row.newInstanceId);

        // The class and its bases, gathered by following `baseId`. For Vehicle that is 5001, 2002,
        // 1005 and 1003, where Entity has no base and the walk ends.
        Ids lineage;
        for (ItemClass const* ancestor = &row; ancestor; ancestor = findClass(ancestor->baseId))
            lineage.insert(ancestor->id);
        // The sets must be equal, so an item may not claim a class outside its line either.
        EXPECT_EQ(getCapabilities(*item), lineage);
    }

    // The root of the classes has no number and therefore no row, so it is checked by hand. It
    // does not even claim the capability 0.
    Item const root;
    EXPECT_EQ(root.getClassID(), 0u);
    EXPECT_STREQ(root.getClassName(), "Item");
    EXPECT_EQ(root.createNewInstance(), nullptr);
    EXPECT_EQ(getCapabilities(root), Ids());
}

TEST(Classes, ACharacterIsTiedToItsRootBodyByAnEntityConnection)
{
    World world;
    world.add<CharacterModule>();
    auto* const character = world.add<Character>(new Bone("root", Frame(), 1.0f, nullptr));

    // Asserted, not just expected, because the next statement takes an element out of this list.
    ASSERT_EQ(character->getPersistentInteractions()->getCardinality(), 1u);
    // The class has no row in the table, so it is known here only as an Item, by its name and its
    // numbers.
    Item const* const connection = character->getPersistentInteractions()->getLastElement();
    EXPECT_STREQ(connection->getClassName(), "EntityConnection");
    // Its own ID, then EntityInteraction and Interaction.
    EXPECT_EQ(getCapabilities(*connection), (Ids{1028, 1012, 1011}));
    EXPECT_EQ(takeClassId(connection->createNewInstance()), 1028u);
}

TEST(Classes, TheEngineAndItsModulesCreateExactlyTheirClassesById)
{
    // The world brings the rigid body module along as `world.module`, so only the other five are
    // added.
    World world;
    world.add<CharacterModule>();
    world.add<VehicleModule>();
    world.add<SensorModule>();
    world.add<ShapeCastModule>();
    world.add<ReaderModule>();

    // Numbers without a class are tried too, which is what makes the test cover exactly the listed
    // classes and not merely at least those.
    for (unsigned int id = 0; id < idLimit; ++id) {
        ItemClass const* const row = findClass(id);
        unsigned int const expected = row && row->isCreatedById ? id : none;
        EXPECT_EQ(takeClassId(world.engine.createInstanceOf(id)), expected) << id;

        // Each module answers for its own thousand.
        for (Module* module : *world.engine.getModules()) {
            // Whole division gives the thousand: the rigid body module, 2019, answers for 2000 to
            // 2999. The numbers from 1000 to 1999 belong to none of the modules here, so an
            // InteractionBlock, 1014, comes from the engine but from no module.
            bool const isOwn = module->getClassID() / 1000 == id / 1000;
            EXPECT_EQ(takeClassId(module->createInstanceOf(id)), isOwn ? expected : none)
                << id << " from " << module->getClassName();
        }
    }
    // The largest number there is, far outside the range scanned above.
    EXPECT_EQ(world.engine.createInstanceOf(~0u), nullptr);
}

TEST(Classes, DriveTrainPartsHaveIdsOfTheirOwn)
{
    MemoryCheck const memory;
    // Each number that makes a part, with the capabilities of that part: 5002 and 5022 are kinds
    // of 5021, the others stand alone. None of these numbers has a row in the class table, so the
    // engine and the modules must not create them through `createInstanceOf`.
    std::map<unsigned int, Ids> const created = {
        {5002, {5002, 5021}}, {5021, {5021}}, {5022, {5022, 5021}}, {5023, {5023}}, {5024, {5024}}};
    for (unsigned int id = 0; id < idLimit; ++id) {
        std::unique_ptr<VComponent> const part(VehicleModule::createComponent(id));
        // Has to stop the test on a mismatch: a part with an unlisted number would otherwise make
        // `created.at` throw below.
        ASSERT_EQ(part != nullptr, created.count(id) == 1) << id;
        if (part) {
            EXPECT_EQ(part->getClassId(), id);
            EXPECT_EQ(getCapabilities(*part), created.at(id));
        }
    }

    // Not among the parts that can be created by number, so it is constructed directly.
    VConnection const connection;
    EXPECT_EQ(connection.getClassId(), 5025u);
    EXPECT_EQ(getCapabilities(connection), Ids{5025});
}

TEST(Classes, ObjectsAreAllocatedUnderTheirMemoryTags)
{
    // Not const, because each question refills its list of tags.
    TagWatch watch;
    // The expected tag of an item class is simply its class name, so the table serves here a
    // second time.
    for (ItemClass const& row : itemClasses)
        EXPECT_EQ(watch.getTagOf(row.allocate), row.name);

    using Polyhedron = RBConvexPolyhedronGeometry;
// Spells the expected tag from the class as written. That suits only classes whose tag is their
// bare name; templates, nested classes and those that use another class's tag are written out in
// full.
#define NAMED(Class) {#Class, takeAndReturnBlock<Class>}
    // clang-format off
    std::pair<char const*, void (*)()> const others[] = {
        NAMED(FlushableObject), NAMED(String), NAMED(Timer), NAMED(DebugStream), NAMED(Socket), NAMED(Agent),
        NAMED(Stream), NAMED(InputStream), NAMED(OutputStream), NAMED(FileInputStream), NAMED(FileOutputStream),
        NAMED(MemoryInputStream), NAMED(MemoryOutputStream), NAMED(GrowableMemoryBuffer),
        NAMED(Tuple), NAMED(Vector), NAMED(Point), NAMED(Direction), NAMED(Matrix), NAMED(Frame), NAMED(InertiaTensor),
        NAMED(BoundingBox), NAMED(AABB), NAMED(OBB), NAMED(LineSegment), NAMED(Plane), NAMED(Triangle),
        NAMED(ItemContainer), NAMED(Engine), NAMED(EventQueueItem), NAMED(ProximityDetector),
        NAMED(DefaultProximityDetector), NAMED(RBSolver), NAMED(SorvanicSolver),
        NAMED(ConvexHull), NAMED(AABBTreeNode), NAMED(AABBOptimizedNode), NAMED(AABBOptimizedTree),
        NAMED(RBContactManager), NAMED(RBTriangle), NAMED(RBCachedTriangle), NAMED(RBTriangleCache),
        NAMED(RBTriangleContactManager), NAMED(CharacterGeometry), NAMED(CharacterFactory),
        NAMED(VComponent), NAMED(VAxle), NAMED(VWheel), NAMED(VMotor), NAMED(VGearbox), NAMED(VDifferential),
        NAMED(VConnection), NAMED(TagReader), NAMED(StringInputStream), NAMED(XMLParser),

        {"Array", takeAndReturnBlock<Array<int>>},
        {"Set", takeAndReturnBlock<Set<int>>},
        {"Queue", takeAndReturnBlock<Queue<int>>},
        {"List", takeAndReturnBlock<List<Element>>},
        {"Pool", takeAndReturnBlock<Pool<Event>>},
        {"HashMap", takeAndReturnBlock<HashMap<String, int>>},
        {"HashTable", takeAndReturnBlock<InteractionBlockHashTable>},
        {"ArrayPoolInstance", takeAndReturnBlock<ArrayPoolInstance<RBTriangle, 1>>},
        {"RBConvexVertex", takeAndReturnBlock<Polyhedron::Vertex>},
        {"RBConvexEdge", takeAndReturnBlock<Polyhedron::Edge>},
        {"RBConvexFace", takeAndReturnBlock<Polyhedron::Face>},
        {"RBConvexSupport", takeAndReturnBlock<Polyhedron::Support>},
        {"AABBTreeNode", takeAndReturnBlock<AABBTree>},
        {"\"RBElementInfo\"", takeAndReturnBlock<Bone::RBElementInfo>},
        {"\"CharacterFactory::RBElementInfo\"", takeAndReturnBlock<CharacterFactory::RBElementInfo>},
        {"FactoryBone", takeAndReturnBlock<CharacterFactory::FactoryBone>},
        {"FactoryJoint", takeAndReturnBlock<CharacterFactory::FactoryJoint>},
        {"FactoryGeometry", takeAndReturnBlock<CharacterFactory::FactoryGeometry>},
        {"FactoryElement", takeAndReturnBlock<CharacterFactory::FactoryElement>},
        {"TagReader", takeAndReturnBlock<TvkTagReader>},
        {"TagReader", takeAndReturnBlock<IncludeTagReader>},
        {"TagReader", takeAndReturnBlock<FrameTagReader>},

        // These come from the host's heap, past the allocator.
        {"", takeAndReturnBlock<Item>},
        {"", takeAndReturnBlock<DefaultAllocator>},
        {"", takeAndReturnBlock<DebugAllocator>},
        {"", takeAndReturnBlock<MemoryProfiler>},
    };
    // clang-format on
#undef NAMED
    // The tags are compared to the letter, so the quotation marks inside two of them count.
    for (auto const& [tag, allocate] : others)
        EXPECT_EQ(watch.getTagOf(allocate), tag);
}

TEST(Classes, EachModuleRegistersItsPairsAndTakesThemAlongWhenItGoes)
{
    // The element types: 2 sphere, 3 polyhedron, 4 height field, 5 mesh, 6 capsule, 7 box, 8 custom mesh, 10 wheel,
    // 15 character, 16 to 18 sphere, line and box sensor, 21 to 24 point, sphere, capsule and box cast.
    struct Case {
        // Must have a row in the class table, which supplies both the name for the trace and the
        // function that makes the module.
        unsigned int moduleId;
        // The number of pairs once the rows are spread out, written separately so that a pair
        // listed twice or left out is noticed in the expectations themselves.
        std::size_t pairCount;
        std::vector<PairRow> pairs;
    };
    // clang-format off
    PairClasses const rigidBodyPairs = listPairs({
        {2, {2}, 2038}, {2, {3}, 2031}, {2, {4, 5, 8}, 2047},
        {3, {3}, 2028}, {3, {4, 5, 8}, 2064},
        {6, {6}, 2052}, {6, {3}, 2051}, {6, {2}, 2053}, {6, {4, 5, 8}, 2057},
        {7, {7}, 2061}, {7, {6}, 2066}, {7, {3}, 2074}, {7, {2}, 2065}, {7, {4, 5, 8}, 2069}});
    // The count for shape casts, for example, is four shapes times seven: sphere, polyhedron,
    // capsule, box, two kinds of mesh and character. The last case expects a module that adds no
    // pairs.
    Case const cases[] = {
        {8001, 8, {{15, {15}, 8006}, {15, {2}, 8023}, {15, {6}, 8025}, {15, {7}, 8024}, {15, {3}, 8026},
                   {15, {4, 5, 8}, 8022}}},
        {5000, 7, {{10, {2, 3, 4, 6, 7}, 5004}, {10, {5, 8}, 5012}}},
        {9018, 12, {{16, {2, 3, 6, 7}, 9012}, {17, {2, 3, 6, 7}, 9017},
                    {18, {2}, 9013}, {18, {7}, 9014}, {18, {6}, 9015}, {18, {3}, 9016}}},
        {11000, 28, {{21, {2, 3, 6, 7}, 11010}, {21, {5, 8}, 11011}, {21, {15}, 11012},
                     {22, {2}, 11020}, {22, {6}, 11021}, {22, {7}, 11022}, {22, {3}, 11023},
                     {22, {5, 8}, 11024}, {22, {15}, 11025},
                     {23, {2}, 11030}, {23, {6}, 11031}, {23, {7}, 11032}, {23, {3}, 11033},
                     {23, {5, 8}, 11034}, {23, {15}, 11035},
                     {24, {2}, 11040}, {24, {6}, 11041}, {24, {7}, 11042}, {24, {3}, 11043},
                     {24, {5, 8}, 11044}, {24, {15}, 11045}}},
        {6000, 0, {}},
    };
    // clang-format on

    World world;
    // Two full sets, so that a type can also be paired with itself, such as sphere with sphere,
    // using elements of two different entities. Both are in place before the other modules arrive,
    // so each module must also serve elements that were there first.
    std::vector<Element*> const first = addEveryElement(world);
    std::vector<Element*> const second = addEveryElement(world);
    // Checks the list above and not the engine: 5 pairs from the sphere rows, 4 from the
    // polyhedron, 6 from the capsule and 7 from the box.
    ASSERT_EQ(rigidBodyPairs.size(), 22u);
    // The starting point for the cases below. Wheels, characters, sensors and casts are already in
    // the world but have no pairs yet.
    EXPECT_EQ(findPairs(world.engine, first, second), rigidBodyPairs);

    for (Case const& c : cases) {
        SCOPED_TRACE(findClass(c.moduleId)->name);
        PairClasses expected = listPairs(c.pairs);
        ASSERT_EQ(expected.size(), c.pairCount);
        // Inserting into a map keeps entries that exist. Nothing collides here, since each added
        // pair has a type that the rigid body pairs lack.
        expected.insert(rigidBodyPairs.begin(), rigidBodyPairs.end());

        // The module is not deleted here: it goes to the engine and is given up through
        // `engine.destroy` below.
        Item* const module = findClass(c.moduleId)->make();
        world.engine.insert(module);
        EXPECT_EQ(findPairs(world.engine, first, second), expected);
        world.engine.destroy(module);
        // Back to the starting point, which also means that each case begins without the pairs of
        // the one before.
        EXPECT_EQ(findPairs(world.engine, first, second), rigidBodyPairs);
    }

    // The rigid body module goes last, as the comparisons above count on its pairs. The elements
    // have to outlive it, because they are tried once more without it.
    world.engine.destroy(world.module);
    EXPECT_EQ(findPairs(world.engine, first, second), PairClasses());
}
