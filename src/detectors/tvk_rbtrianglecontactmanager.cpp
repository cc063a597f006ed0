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

    bool hasInserted = false;
    Contact const* nearestVoided = nullptr;
    float nearestSquaredGap = FLT_MAX;
    for (Contact const& contact : getContacts()) {
        if (!isVoided(contact)) {
            insertContact(contact);
            hasInserted = true;
        } else if (float const squaredGap = contact.pointOnMesh.getSquaredDistanceTo(contact.pointOnOther);
                   squaredGap < nearestSquaredGap) {
            nearestVoided = &contact;
            nearestSquaredGap = squaredGap;
        }
    }
    if (!hasInserted && nearestVoided)
        insertContact(*nearestVoided);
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
