#include "detectors/tvk_rbtrianglecontactmanager.h"

#include "rigidbody/tvk_rbelement.h"

#include <algorithm>

namespace tvk {

namespace {

/// How much larger than the query box a slow shape's triangles are fetched, so that they serve for several steps.
constexpr float fetchMargin = 0.3f;

/// Edge parameters beyond these two put a point on the triangle's border.
constexpr float parameterStart = 0.001f;
constexpr float parameterEnd = 0.999f;

/// Keys that a pass has voided, gathered in no order. They are sorted the first time they are searched, so that a pass
/// whose candidates all lie on faces sorts neither kind.
class VoidedKeys {
public:
    explicit VoidedKeys(Array<unsigned int>& keys) : keys(keys) {}

    bool contains(unsigned int key)
    {
        if (!isSorted) {
            std::sort(keys.begin(), keys.end());
            isSorted = true;
        }
        return std::binary_search(keys.begin(), keys.end(), key);
    }

private:
    Array<unsigned int>& keys;
    bool isSorted = false;
};

/// Candidates count as one group when the cosine between their normals is above this, as the contact manager counts
/// them against its limit.
constexpr float groupAlignment = 0.99f;

/// What becomes of a candidate of the pass.
enum Fate : unsigned char {
    /// A neighbouring triangle has voided its feature.
    VOIDED,
    /// It is inserted, and may yet join a group of its normal.
    OPEN,
    /// It is inserted as one of its group.
    GROUPED,
    /// Its group has more candidates than the contact manager keeps, and others spread wider.
    CROWDED_OUT
};

Array<Fate>& getFates()
{
    static Scratch<Array<Fate>> fates;
    return fates;
}

Array<unsigned int>& getGroup()
{
    static Scratch<Array<unsigned int>> group;
    return group;
}

/// How far `point` lies outside the polygon of the chosen points, all of them across `normal`, times the length of the
/// polygon's side that it lies beyond; 0 inside. With two chosen points, its distance from their line times theirs.
float getReachBeyond(Point const& point, Point const* chosen, unsigned int chosenCount, Vector const& normal)
{
    if (chosenCount == 2)
        return (point - chosen[0]).cross(chosen[1] - chosen[0]).getLength();
    float reach = 0.0f;
    for (unsigned int start = 0; start < chosenCount; ++start) {
        for (unsigned int end = 0; end < chosenCount; ++end) {
            Vector const side = chosen[end] - chosen[start];
            if (end == start || side.getLengthSquared() == 0.0f)
                continue;
            // A side of the polygon has every chosen point on its left.
            bool isSide = true;
            for (unsigned int other = 0; other < chosenCount && isSide; ++other)
                isSide = normal.dot(side.cross(chosen[other] - chosen[start])) >= 0.0f;
            if (isSide)
                reach = std::max(reach, -normal.dot(side.cross(point - chosen[start])));
        }
    }
    return reach;
}

} // namespace

int RBTriangleContactManager::s_currentTriangle = -1;
float RBTriangleContactManager::s_maximumMovement = 0.0f;
RBTriangleContactManager::Feature RBTriangleContactManager::s_currentClosestFeature = FACE;
unsigned int RBTriangleContactManager::s_currentClosestFeatureNumber = 0;
AABB RBTriangleContactManager::s_currentAABB;

void RBTriangleContactManager::setElement(RBElement* meshElement)
{
    TVK_ASSERT(meshElement->getGeometry()->hasCapability(RBCustomTriangleMeshGeometry::classID()));
    element = meshElement;
    triangleManager.setGeometry(getTriangleGeometry());
}

void RBTriangleContactManager::clear()
{
    triangleManager.clear();
    contactManager.clear();
}

void RBTriangleContactManager::flush()
{
    triangleManager.flush();
    contactManager.flush();
}

void RBTriangleContactManager::begin(AABB const& box, float maximumMovement)
{
    // Contacts are anchored to the bodies, so they would outlast the triangles that they were made on.
    if (triangleManager.getGeometry() != getTriangleGeometry() || triangleManager.isOutdated()) {
        contactManager.clear();
        triangleManager.setGeometry(getTriangleGeometry());
    }

    float const size = max(box.getExtent().getLength(), FLT_MIN);
    int reserved = 0;
    triangleManager.collectTriangles(box, 1.0f + max(0.0f, fetchMargin - maximumMovement / size), &reserved);

    s_currentAABB = box;
    s_maximumMovement = maximumMovement;
    s_currentTriangle = -1;
}

RBCachedTriangle const* RBTriangleContactManager::getNextTriangle()
{
    while (s_currentTriangle + 1 < static_cast<int>(triangleManager.getTriangleCount())) {
        TriangleDistance* const record = triangleManager.getData(static_cast<unsigned int>(++s_currentTriangle));
        record->travelled += s_maximumMovement;
        if (record->distance < record->travelled)
            return getCurrentTriangle();
    }
    return nullptr;
}

RBCachedTriangle const* RBTriangleContactManager::getCurrentTriangle() const
{
    return triangleManager.getCachedTriangle(static_cast<unsigned int>(s_currentTriangle));
}

void RBTriangleContactManager::reportClosestFeature(Feature feature, int number, float distance)
{
    if (feature == FACE || feature == EDGE || feature == VERTEX) {
        RBCachedTriangle const& triangle = *getCurrentTriangle();
        unsigned int const key = feature == EDGE     ? triangle.getEdge(number)
                                 : feature == VERTEX ? triangle.getVertex(number)
                                                     : 0;
        s_currentClosestFeature = feature;
        s_currentClosestFeatureNumber = key;

        // The triangle's other features are farther away, whichever neighbour finds one of them to be its nearest.
        Array<unsigned int>& voidedEdges = getVoidedEdges();
        Array<unsigned int>& voidedVertices = getVoidedVertices();
        for (int other = 0; other < 3; ++other) {
            if (feature != EDGE || triangle.getEdge(other) != key)
                voidedEdges.insert(triangle.getEdge(other));
            if (feature != VERTEX || triangle.getVertex(other) != key)
                voidedVertices.insert(triangle.getVertex(other));
        }
    }

    TriangleDistance* const record = triangleManager.getData(static_cast<unsigned int>(s_currentTriangle));
    if (record->distance == 0.0f || record->distance + record->travelled > distance)
        *record = {distance, s_maximumMovement};
}

void RBTriangleContactManager::reportClosestFeature(float s, float t, float distance)
{
    if (t < parameterStart) {
        if (s < parameterStart)
            reportClosestFeature(VERTEX, 0, distance);
        else if (s <= parameterEnd)
            reportClosestFeature(EDGE, 0, distance);
        else
            reportClosestFeature(VERTEX, 1, distance);
    } else if (s < parameterStart) {
        if (t <= parameterEnd)
            reportClosestFeature(EDGE, 1, distance);
        else
            reportClosestFeature(VERTEX, 2, distance);
    } else if (s + t <= parameterEnd) {
        reportClosestFeature(FACE, 0, distance);
    } else {
        reportClosestFeature(EDGE, 2, distance);
    }
}

void RBTriangleContactManager::reportClosestFeature(Point const& point, float distance)
{
    float s = 0.0f;
    float t = 0.0f;
    getCurrentTriangle()->getRBTriangle().getTriangle().getSquaredDistanceTo(point, &s, &t);
    reportClosestFeature(s, t, distance);
}

void RBTriangleContactManager::reportContact(Point const& pointOnMesh, Point const& pointOnOther,
                                             Direction const& normal, RigidBody* otherBody, RBMaterial* otherMaterial)
{
    // Outside the query box, the neighbour that would void an edge or a vertex may not have been fetched.
    if (s_currentClosestFeature != FACE &&
        !s_currentAABB.contains(element->getGlobalGeometryFrame().transformToLocal(pointOnMesh)))
        return;

    RBTriangle const& triangle = getCurrentTriangle()->getRBTriangle();
    getContacts().insert({s_currentClosestFeature, s_currentClosestFeatureNumber, triangle.getIndex(),
                          triangle.getExtraData(), pointOnMesh, pointOnOther, normal, otherBody, otherMaterial});
}

void RBTriangleContactManager::finish(float dt)
{
    contactManager.begin(dt);
    insertCandidates();
    contactManager.finish();

    getContacts().clear();
    getVoidedEdges().clear();
    getVoidedVertices().clear();
}

/// Inserts the candidates that no neighbouring triangle has voided. When every one is voided, it inserts the nearest,
/// lest the shape be left without support.
void RBTriangleContactManager::insertCandidates()
{
    VoidedKeys voidedEdges(getVoidedEdges());
    VoidedKeys voidedVertices(getVoidedVertices());
    auto const isVoided = [&](Contact const& contact) {
        switch (contact.feature) {
        case FACE:
            return false;
        case EDGE:
            return voidedEdges.contains(contact.featureKey);
        case VERTEX:
            return voidedVertices.contains(contact.featureKey);
        }
        return false;
    };

    Array<Contact> const& candidates = getContacts();
    Array<Fate>& fates = getFates();
    fates.clear();
    fates.resize(candidates.getCardinality());
    unsigned int openCount = 0;
    for (unsigned int index = 0; index < candidates.getCardinality(); ++index) {
        bool const isOpen = !isVoided(candidates[index]);
        fates[index] = isOpen ? OPEN : VOIDED;
        openCount += isOpen ? 1 : 0;
    }
    // Only a pass with more candidates than a group may keep has a group to thin out.
    if (openCount > max(1u, contactManager.getMaximumContactCount())) {
        for (unsigned int index = 0; index < candidates.getCardinality(); ++index) {
            if (fates[index] == OPEN)
                chooseWidestOfGroup(index);
        }
    }

    bool hasInserted = false;
    Contact const* nearestVoided = nullptr;
    float nearestSquaredGap = FLT_MAX;
    for (unsigned int index = 0; index < candidates.getCardinality(); ++index) {
        Contact const& contact = candidates[index];
        if (fates[index] == OPEN || fates[index] == GROUPED) {
            insertContact(contact);
            hasInserted = true;
        } else if (float const squaredGap = contact.pointOnMesh.getSquaredDistanceTo(contact.pointOnOther);
                   fates[index] == VOIDED && squaredGap < nearestSquaredGap) {
            nearestVoided = &contact;
            nearestSquaredGap = squaredGap;
        }
    }
    if (!hasInserted && nearestVoided)
        insertContact(*nearestVoided);
    fates.clear();
    getGroup().clear();
}

/// The contact manager keeps a few contacts for each normal, and a new one takes the place of the one nearest to it.
/// A large face over many small triangles offers a candidate from each, and those reported last would crowd into one
/// corner of the face, on which the body tips over. So when a group has more candidates than the manager keeps, only
/// those that spread widest are inserted: the two farthest apart, found as the one farthest from the deepest and the
/// one farthest from that, and then, one at a time, the one that lies farthest outside the polygon of those chosen, as
/// long as any does.
void RBTriangleContactManager::chooseWidestOfGroup(unsigned int first)
{
    Array<Contact> const& candidates = getContacts();
    Array<Fate>& fates = getFates();
    Array<unsigned int>& group = getGroup();
    group.clear();
    Direction const normal = candidates[first].normal;
    for (unsigned int index = first; index < candidates.getCardinality(); ++index) {
        if (fates[index] == OPEN && normal.dot(candidates[index].normal) > groupAlignment) {
            fates[index] = GROUPED;
            group.insert(index);
        }
    }
    // A manager set to keep more than a few for a normal is offered them all, and makes its own choice.
    constexpr unsigned int mostChosen = 8;
    unsigned int const kept = max(1u, contactManager.getMaximumContactCount());
    if (group.getCardinality() <= kept || kept > mostChosen)
        return;

    // Where the candidates lie across the normal, each midway between its two points.
    auto const getPlace = [&](unsigned int index) {
        Point const midpoint = candidates[index].pointOnMesh.getMidpointTo(candidates[index].pointOnOther);
        return midpoint - normal.scale(normal.dot(Vector(midpoint)));
    };
    // The member that `measure` finds largest, first on ties; none when it finds none above 0 and `needsGain` is set.
    auto const findLargest = [&](auto const& measure, bool needsGain, unsigned int* found) {
        bool hasFound = false;
        float largest = 0.0f;
        for (unsigned int index : group) {
            if (fates[index] == GROUPED)
                continue;
            float const value = measure(index);
            if ((!hasFound && (!needsGain || value > 0.0f)) || (hasFound && value > largest)) {
                *found = index;
                largest = value;
                hasFound = true;
            }
        }
        return hasFound;
    };

    for (unsigned int index : group)
        fates[index] = CROWDED_OUT;
    unsigned int deepest = group[0];
    findLargest(
        [&](unsigned int index) {
            Contact const& candidate = candidates[index];
            return -normal.dot(candidate.pointOnOther - candidate.pointOnMesh);
        },
        false, &deepest);
    // One contact for a normal holds the shape only where it is deepest: at the foot of a gentle ramp, the floor that
    // runs on under the ramp would let the shape into it.
    if (kept == 1) {
        fates[deepest] = GROUPED;
        return;
    }
    Point chosen[mostChosen];
    unsigned int chosenCount = 0;
    Point from = getPlace(deepest);
    for (unsigned int next = 0; chosenCount < kept; chosenCount++) {
        bool const hasNext =
            chosenCount < 2
                ? findLargest([&](unsigned int index) { return (getPlace(index) - from).getLengthSquared(); },
                              chosenCount == 1, &next)
                : findLargest(
                      [&](unsigned int index) { return getReachBeyond(getPlace(index), chosen, chosenCount, normal); },
                      true, &next);
        if (!hasNext)
            break;
        fates[next] = GROUPED;
        chosen[chosenCount] = from = getPlace(next);
    }
}

void RBTriangleContactManager::insertContact(Contact const& contact)
{
    RBMaterial* const own =
        getTriangleGeometry()->getTriangleMaterial(static_cast<unsigned int>(contact.triangleIndex));
    contactManager.insertContact(contact.pointOnMesh, contact.pointOnOther, contact.normal, contact.triangleIndex, 0,
                                 getTriangleBody(), contact.otherBody, own ? own : element->getMaterial(),
                                 contact.otherMaterial, contact.extraData, 0);
}

void RBTriangleContactManager::voidTriangleDistances()
{
    for (unsigned int position = 0; position < triangleManager.getTriangleCount(); ++position)
        triangleManager.getData(position)->distance = 0.0f;
}

RBCustomTriangleMeshGeometry* RBTriangleContactManager::getTriangleGeometry() const
{
    return static_cast<RBCustomTriangleMeshGeometry*>(element->getGeometry());
}

RigidBody* RBTriangleContactManager::getTriangleBody() const
{
    return element->getRigidBody();
}

Array<unsigned int>& RBTriangleContactManager::getVoidedEdges()
{
    static Scratch<Array<unsigned int>> keys;
    return keys;
}

Array<unsigned int>& RBTriangleContactManager::getVoidedVertices()
{
    static Scratch<Array<unsigned int>> keys;
    return keys;
}

Array<RBTriangleContactManager::Contact>& RBTriangleContactManager::getContacts()
{
    static Scratch<Array<Contact>> contacts;
    return contacts;
}

} // namespace tvk
