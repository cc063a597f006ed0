// Bodies, grounds and their shapes.

#include "library/careless_game.h"
#include "support/polyhedra.h"
#include "support/terrain.h"

#include <utility>

namespace test {

using namespace tvk;

namespace {

// Builds the shapes, elements, bodies and grounds of the game from random draws, and holds the
// deeds that change them while the game runs. The entries of `shapes` are shared between elements,
// while a ground's terrain belongs to its Thing; both get their data from reload. A deed returns
// false when it finds nothing it can act on, and doDeed then leaves it uncounted. The draws come
// from one seeded generator, so adding, dropping or reordering a draw changes the rest of the game
// for a given seed.
constexpr float groundCellSize = 2.5f;
constexpr float propCellSize = 0.4f;
constexpr unsigned int mostElements = 3;

// The count comes last so that random.below(TERRAIN_FORM_COUNT) yields one of the forms before it.
enum TerrainForm : unsigned int { MESH, HEIGHT_FIELD, HOST_MESH, TERRAIN_FORM_COUNT };

// The inverse of makeTerrain. Whatever is neither a mesh nor a height field counts as a host mesh,
// so a sphere or box must not be passed in.
TerrainForm getForm(RBGeometry* terrain)
{
    return as<RBTriangleMeshGeometry>(terrain) ? MESH : as<RBHeightFieldGeometry>(terrain) ? HEIGHT_FIELD : HOST_MESH;
}

/// Without triangles so far.
std::unique_ptr<RBGeometry> makeTerrain(unsigned int form)
{
    if (form == MESH)
        return std::make_unique<RBTriangleMeshGeometry>();
    if (form == HEIGHT_FIELD)
        return std::make_unique<RBHeightFieldGeometry>();
    return std::make_unique<HostMesh>(MeshData());
}

// A cloud comes up in 30 of 100 calls, a tetrahedron in 0.7 * 0.3, which is 21, and a prism in the
// other 49.
void reloadPolyhedron(RBConvexPolyhedronGeometry& shape, Random& random)
{
    float const size = random.uniform(0.3f, 0.7f);
    if (random.chance(0.3f)) {
        std::vector<Point> cloud;
        // The smallest clouds are flat and refused, which leaves the shape empty.
        for (unsigned int left = 2 + random.below(12); left > 0; --left)
            cloud.push_back(randomPoint(random, size));
        shape.loadGeometry(cloud.data(), static_cast<unsigned int>(cloud.size()), 0.01f);
    } else if (random.chance(0.3f)) {
        tetrahedronData(size).loadInto(shape);
    } else {
        prismData(3 + static_cast<int>(random.below(5)), size, 0.4f).loadInto(shape);
    }
}

} // namespace

void CarelessGame::makeShapes()
{
    // The order matters: makeElement takes the first of these far more often than the others, and
    // a mesh refers to them by index.
    materials.push_back(std::make_unique<RBMaterial>(0.9f, 0.8f, 0.0f));
    materials.push_back(std::make_unique<RBMaterial>(0.6f, 0.5f, 0.8f));
    materials.push_back(std::make_unique<RBMaterial>(0.0f, 0.0f, 0.0f));
    tyres.push_back(std::make_unique<VWheelMaterial>());
    tyres.push_back(std::make_unique<VBrushWheelMaterial>());

    // Two copies of four kinds and one terrain make nine shapes, so two bodies often end up with
    // the same one.
    for (int copy = 0; copy < 2; ++copy) {
        shapes.push_back(std::make_unique<RBSphereGeometry>());
        shapes.push_back(std::make_unique<RBCapsuleGeometry>());
        shapes.push_back(std::make_unique<RBBoxGeometry>());
        shapes.push_back(std::make_unique<RBConvexPolyhedronGeometry>());
    }
    shapes.push_back(makeTerrain(random.below(TERRAIN_FORM_COUNT)));
    // The shapes are still without data here. The materials must exist by now, because reload may
    // put them into a mesh's table.
    for (auto const& shape : shapes)
        reload(shape.get(), propCellSize);
}

/// Gives the shape another size or other data; `cellSize` is for one made of triangles.
void CarelessGame::reload(RBGeometry* shape, float cellSize)
{
    if (auto* const sphere = as<RBSphereGeometry>(shape))
        return sphere->setRadius(random.uniform(0.2f, 0.7f));
    if (auto* const box = as<RBBoxGeometry>(shape))
        return box->setCorner(randomVector(random, 0.15f, 0.7f));
    if (auto* const polyhedron = as<RBConvexPolyhedronGeometry>(shape))
        return reloadPolyhedron(*polyhedron, random);
    if (auto* const capsule = as<RBCapsuleGeometry>(shape)) {
        capsule->setExtent(random.chance(0.1f) ? Vector() : randomVector(random, 0.5f));
        return capsule->setRadius(random.uniform(0.15f, 0.4f));
    }

    // A terrain without cells leaves the shape empty.
    int const xCells = random.chance(0.03f) ? 0 : 3 + static_cast<int>(random.below(2));
    // There are 3 or 4 cells one way and 3 to 5 the other. A ground of 3 by 5 cells of 2.5
    // measures 7.5 by 12.5, a prop of the same cells only 1.2 by 2.
    int const zCells = 3 + static_cast<int>(random.below(3));
    float const roughness = random.chance(0.3f) ? 0 : 0.1f * cellSize;
    // The heights ignore the position and are drawn afresh at each call. With cells of 2.5 they
    // stay within 0.25 of zero, and a roughness of 0 gives a flat terrain.
    Terrain const terrain(
        xCells, zCells, [&](float, float) { return random.uniform(-roughness, roughness); }, cellSize);
    if (getForm(shape) == HEIGHT_FIELD) {
        terrain.loadInto(*static_cast<RBHeightFieldGeometry*>(shape));
    } else if (getForm(shape) == HOST_MESH) {
        static_cast<HostMesh*>(shape)->load(terrain.toMesh());
    } else if (auto& mesh = *static_cast<RBTriangleMeshGeometry*>(shape);
               terrain.loadInto(mesh) && random.chance(0.5f)) {
        // One entry for each triangle, counted on the same terrain that was just loaded.
        std::vector<unsigned char> list(terrain.toMesh().getTriangleCount());
        // The entries are 0 or 1, and the table filled below holds three materials, so each entry
        // finds one.
        for (unsigned char& entry : list)
            entry = static_cast<unsigned char>(random.below(2));
        // Without this, every reload of the same mesh would add to the materials of the last one.
        mesh.getMaterialTable().clear();
        for (auto const& material : materials)
            mesh.getMaterialTable().insert(material.get());
        mesh.setTriangleMaterialList(list.data());
    }
}

// The element only refers to the shape, which has to outlive it. The caller owns the element until
// it is inserted into an entity.
RBElement* CarelessGame::makeElement(RBGeometry* shape, Frame const& frame)
{
    // The first material has a chance of 70 in 100, the second and third 15 each.
    RBMaterial* const material = materials[random.chance(0.7f) ? 0 : 1 + random.below(2)].get();
    if (auto* const sphere = as<RBSphereGeometry>(shape))
        return new RBSphereElement(sphere, material, frame);
    if (auto* const capsule = as<RBCapsuleGeometry>(shape))
        return new RBCapsuleElement(capsule, material, frame);
    if (auto* const box = as<RBBoxGeometry>(shape))
        return new RBBoxElement(box, material, frame);
    if (auto* const polyhedron = as<RBConvexPolyhedronGeometry>(shape))
        return new RBConvexPolyhedronElement(polyhedron, material, frame);
    if (auto* const mesh = as<RBTriangleMeshGeometry>(shape))
        return new RBTriangleMeshElement(mesh, material, frame);
    if (auto* const field = as<RBHeightFieldGeometry>(shape))
        return new RBHeightFieldElement(field, material, frame);
    // The cast is unchecked: a new kind of shape needs its own branch above, or it would be taken
    // for a HostMesh.
    return new RBCustomTriangleMeshElement(static_cast<HostMesh*>(shape), material, frame);
}

RBElement* CarelessGame::makeElement()
{
    RBGeometry* const shape = shapes[random.below(static_cast<unsigned int>(shapes.size()))].get();
    return makeElement(shape, random.chance(0.5f) ? Frame() : randomFrame(random, 0.3f));
}

// Each handler is drawn anew, and null takes away one set earlier. As changeBody calls this too, a
// body may gain or lose its handlers in the middle of a game.
void CarelessGame::listenTo(RigidBody* body)
{
    body->setContactEventHandler(random.chance(0.3f) ? this : nullptr);
    body->setConstraintEventHandler(random.chance(0.2f) ? this : nullptr);
    body->setMotionEventHandler(random.chance(0.2f) ? this : nullptr);
}

RigidBody* CarelessGame::makeBody(Frame const& place)
{
    float const mass = random.uniform(1, 50);
    // One body in ten is made without a mass and gets it from setMass below, so both constructors
    // lead to the same mass.
    auto* const body = random.chance(0.1f) ? new RigidBody(place) : new RigidBody(place, mass);
    // With factors between 0.1 and 0.2, any two moments add up to at least the third, as those of
    // a real rigid body must. A mass of 10 gives moments from 1 to 2.
    Vector const moments = randomVector(random, 0.1f, 0.2f) * mass;
    body->setMass(mass);
    body->setInertiaTensor(random.chance(0.3f) ? InertiaTensor(moments[0])
                                               : InertiaTensor(moments[0], moments[1], moments[2]));
    body->insertElement(makeElement());
    listenTo(body);
    return body;
}

RigidBody* CarelessGame::makeGround(Thing& thing, Frame const& place)
{
    // The Thing owns the terrain, and the ground's element keeps a plain pointer to it.
    thing.terrain = makeTerrain(random.below(TERRAIN_FORM_COUNT));
    reload(thing.terrain.get(), groundCellSize);
    auto* const ground = new RigidBody(place);
    ground->insertElement(makeElement(thing.terrain.get(), Frame()));
    listenTo(ground);
    return ground;
}

// Deeds

/// The bodies that have the shape are not told.
bool CarelessGame::reloadShape()
{
    reload(shapes[random.below(static_cast<unsigned int>(shapes.size()))].get(), propCellSize);
    return true;
}

bool CarelessGame::reloadGround()
{
    ThingRef const ground = pick(GROUND);
    if (!ground)
        return false;
    reload(ground->terrain.get(), groundCellSize);
    // In the other half of the cases the ground hears nothing of its new data, as with
    // reloadShape.
    if (random.chance(0.5f))
        ground->as<RigidBody>()->translate(Vector());
    return true;
}

/// The old shape has to outlive the pairs that were made with it.
bool CarelessGame::replaceGroundShape()
{
    ThingRef const ground = pick(GROUND);
    // A pinned ground is left alone, which keeps a deed in a handler from replacing the shape
    // again while the call below still works on it.
    if (!ground || ground->pins > 0)
        return false;
    // The form stays the same because the ground keeps its element, and that was made for this
    // form. `old` holds the former shape until the function returns, after the pairs are reset.
    auto const old = std::exchange(ground->terrain, makeTerrain(getForm(ground->terrain.get())));
    reload(ground->terrain.get(), groundCellSize);
    // The first element is the terrain's: makeGround inserts it, and addElement and deleteElement
    // never pick a ground.
    static_cast<RBElement*>(ground->entity->getElements()->getHead())->setGeometry(ground->terrain.get());
    Raise const pin(ground->pins);
    // Only an inserted ground has pairs to make anew.
    if (ground->isInserted())
        engine.resetInteractions(ground->entity);
    return true;
}

bool CarelessGame::addElement()
{
    ThingRef const thing = pick(BODY | CAST);
    // A thing with two elements may still get a third; one with three is refused.
    if (!thing || thing->entity->getElements()->getCardinality() >= mostElements)
        return false;
    thing->entity->insertElement(thing->kind == CAST ? makeCastElement() : makeElement());
    return true;
}

bool CarelessGame::deleteElement()
{
    ThingRef const thing = pick(BODY | CAST);
    // The list is looked at after the links are cut, so it is judged as cutLinks left it.
    if (!thing || !cutLinks(thing) || !thing->entity->getElements()->getHead())
        return false;
    Element* element = thing->entity->getElements()->getHead();
    // Of three elements, the first is taken in half of the cases, the second and third in a
    // quarter each.
    while (element->getNext() && random.chance(0.5f))
        element = element->getNext();

    Raise const surgery(thing->surgeries);
    // A handler that runs during the removal may delete the element itself. The item is then null,
    // and the element must be neither read nor deleted again.
    Hold const hold(*this, element);
    thing->entity->removeElement(element);
    if (hold.item) {
        require(!element->getBoundedEntity(), "a removed element has no owner");
        forget(element);
        delete element;
    }
    return true;
}

bool CarelessGame::changeBody()
{
    ThingRef const thing = pick(BODY | CAR);
    if (!thing)
        return false;
    auto* const body = thing->as<RigidBody>();
    body->setDynamic(random.chance(0.8f));
    // Only a body that is not dynamic is handed a velocity here; a dynamic one keeps its own.
    if (!body->isDynamic()) {
        body->setVelocity(randomVector(random), false);
        body->setAngularVelocity(Vector(), false);
    }
    listenTo(body);
    for (Element* element : *body->getElements()) {
        if (auto* const shaped = as<RBElement>(element); shaped && random.chance(0.3f))
            shaped->setLocalGeometryFrame(randomFrame(random, 0.3f));
    }
    return true;
}

/// A shape must have a material, while a character's capsules may do without one of their own, even as they touch.
bool CarelessGame::changeMaterial()
{
    ThingRef const thing = pick(solids);
    if (!thing)
        return false;
    auto const anyMaterial = [this] {
        return materials[random.below(static_cast<unsigned int>(materials.size()))].get();
    };
    // Null comes up half the time, so this is for characters and their capsules only, not for the
    // elements of bodies.
    auto const anyOrNone = [&]() -> RBMaterial* { return random.chance(0.5f) ? nullptr : anyMaterial(); };
    if (thing->kind != RAGDOLL) {
        for (Element* element : *thing->entity->getElements()) {
            if (auto* const shaped = as<RBElement>(element); shaped && random.chance(0.6f))
                shaped->setMaterial(anyMaterial());
        }
        return true;
    }

    auto* const ragdoll = thing->as<Character>();
    switch (random.below(4)) {
    case 0:
        ragdoll->setMaterial(anyOrNone());
        if (!ragdoll->getMaterial())
            count("material: ", "none on a character");
        return true;
    case 1:
        return addBareCapsules(ragdoll);
    case 2:
        // Each set of capsules draws for itself, so one character may mix those with and without a
        // material.
        for (Element* element : *ragdoll->getElements()) {
            if (CharacterElement* const capsules = asCharacterElement(element))
                capsules->setMaterial(anyOrNone());
        }
        return true;
    default:
        // A bone without elements has nothing to change, and the check also keeps below from being
        // called with 0.
        if (Bone const* const bone = pickBone(*thing); bone->getRBElementCount() > 0) {
            bone->getRBElement(random.below(bone->getRBElementCount()))->setMaterial(anyMaterial());
            return true;
        }
        return false;
    }
}

bool CarelessGame::kick()
{
    ThingRef const thing = pick(solids);
    RigidBody* const body = thing ? pickBody(*thing) : nullptr;
    if (!body)
        return false;
    // The point lies a little off the origin, so a kick can also set the body spinning.
    Point const point = body->getOrigin() + randomVector(random, 0.1f);
    // Scaling by the mass makes light and heavy bodies jump alike: a drawn 3 on a mass of 10 is an
    // impulse of 30, which changes the velocity by 3.
    body->applyImpulse(point, randomVector(random, 6) * body->getMass(), true);
    return true;
}

} // namespace test
