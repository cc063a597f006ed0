/// Tovak: real-time rigid-body physics for games. This is the one header a host includes.
#pragma once

// Foundation
#include "tvk_agent.h"
#include "tvk_allocator.h"
#include "tvk_array.h"
#include "tvk_arraypoolinstance.h"
#include "tvk_debugallocator.h"
#include "tvk_debugstream.h"
#include "tvk_defaultallocator.h"
#include "tvk_filestream.h"
#include "tvk_growablememorybuffer.h"
#include "tvk_hashmap.h"
#include "tvk_hashtable.h"
#include "tvk_list.h"
#include "tvk_memorymanager.h"
#include "tvk_memoryprofiler.h"
#include "tvk_memorystream.h"
#include "tvk_pool.h"
#include "tvk_queue.h"
#include "tvk_scratch.h"
#include "tvk_set.h"
#include "tvk_socket.h"
#include "tvk_stream.h"
#include "tvk_string.h"
#include "tvk_timer.h"

// Math
#include "math/tvk_aabb.h"
#include "math/tvk_direction.h"
#include "math/tvk_frame.h"
#include "math/tvk_inertiatensor.h"
#include "math/tvk_linesegment.h"
#include "math/tvk_matrix.h"
#include "math/tvk_obb.h"
#include "math/tvk_plane.h"
#include "math/tvk_point.h"
#include "math/tvk_quaternion.h"
#include "math/tvk_triangle.h"
#include "math/tvk_util.h"
#include "math/tvk_vector.h"

// Engine
#include "core/tvk_action.h"
#include "core/tvk_boundedentity.h"
#include "core/tvk_defaultproximitydetector.h"
#include "core/tvk_element.h"
#include "core/tvk_elementinteraction.h"
#include "core/tvk_engine.h"
#include "core/tvk_entity.h"
#include "core/tvk_entityactivationevent.h"
#include "core/tvk_entityinteraction.h"
#include "core/tvk_event.h"
#include "core/tvk_interaction.h"
#include "core/tvk_interactionblock.h"
#include "core/tvk_interactionevents.h"
#include "core/tvk_item.h"
#include "core/tvk_itemcontainer.h"
#include "core/tvk_module.h"
#include "core/tvk_proximitydetector.h"
#include "core/tvk_removalwatch.h"

// Rigid bodies and joints
#include "rigidbody/tvk_rbconstraint.h"
#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rbcontactevent.h"
#include "rigidbody/tvk_rbelement.h"
#include "rigidbody/tvk_rbgeometry.h"
#include "rigidbody/tvk_rbmaterial.h"
#include "rigidbody/tvk_rbmotionevent.h"
#include "rigidbody/tvk_rbpointconstraint.h"
#include "rigidbody/tvk_rbsolveconstraintsevent.h"
#include "rigidbody/tvk_rbsolver.h"
#include "rigidbody/tvk_rbutil.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_rigidbodymodule.h"
#include "rigidbody/tvk_sorvanicsolver.h"

// Shapes
#include "shapes/tvk_aabbtree.h"
#include "shapes/tvk_convexhull.h"
#include "shapes/tvk_rbboxelement.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsuleelement.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbconvexpolyhedronelement.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"
#include "shapes/tvk_rbheightfieldelement.h"
#include "shapes/tvk_rbsphereelement.h"
#include "shapes/tvk_rbspheregeometry.h"
#include "shapes/tvk_rbtrianglemeshelement.h"

// Collision detectors
#include "detectors/tvk_rbcachingdetector.h"
#include "detectors/tvk_rbmultiplecontactcollisiondetector.h"
#include "detectors/tvk_rbsinglecontactcollisiondetector.h"
#include "detectors/tvk_rbtrianglecache.h"

// Characters

// Vehicles

// Sensors

// Shape casts

// Scene reader
#include "reader/tvk_builtintagreaders.h"
#include "reader/tvk_readermodule.h"
#include "reader/tvk_stringinputstream.h"
#include "reader/tvk_tagreader.h"
#include "reader/tvk_userdataevent.h"
#include "reader/tvk_xmlparser.h"
