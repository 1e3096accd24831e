/*
 * Collects path points in positions and turns them into a tube through RebuildTube, which uses the
 * generator found in Awake. The base class only extends the path. The rope class also spawns a
 * link for an accepted point, and its Update writes link positions back into the same list, so the
 * bodies then shape the tube. AddFinish changes which point a link drives, and OnDisable ends the
 * rope for good.
 */
#include "toolkit/tube/TubeDraw.h"

#include "engine/core/Log.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"

using namespace vanta;

void TubeDraw::Awake() {
    if (SceneObject* cap = p1.get()) cap->SetActive(false);
    if (SceneObject* cap = p2.get()) cap->SetActive(false);
    tr = GetComponent<TubeMeshGenerator>();
    if (TubeMeshGenerator* generator = tr.get()) {
        // The caps get the tube's diameter as their scale, 0.2 for a radius of 0.1. It is set only
        // here, so a later radius change does not resize them.
        const glm::vec3 wide(2.0f * generator->radius());
        if (SceneObject* cap = p1.get()) cap->transform().setLocalScale(wide);
        if (SceneObject* cap = p2.get()) cap->transform().setLocalScale(wide);
    }
}

void TubeDraw::ShowCaps(const glm::vec3& pos) {
    for (SceneObject* cap : {p1.get(), p2.get()}) {
        if (!cap) continue;
        cap->SetActive(true);
        cap->transform().setPosition(pos);
    }
}

void TubeDraw::RebuildTube() {
    TubeMeshGenerator* generator = tr.get();
    // One point has no length to draw, so the first point shows only the caps.
    if (!generator || positions.size() < 2) return;
    generator->SetPoints(positions);
    generator->Rebuild();
}

void TubeDraw::AddPoint(const glm::vec3& pos) {
    TubeMeshGenerator* generator = tr.get();
    if (!generator) return;
    if (positions.empty()) {
        ShowCaps(pos);
        positions.push_back(pos);
        return;
    }
    // Written as a negated comparison so that a NaN distance is rejected too. With radius 0.1, a
    // point 0.08 away is dropped and one 0.12 away is kept.
    if (!(glm::distance(positions.back(), pos) > generator->radius())) return;
    // Only p2 follows the growing end; p1 stays where the first point put it.
    if (SceneObject* cap = p2.get()) cap->transform().setPosition(pos);
    positions.push_back(pos);
    RebuildTube();
}

void TubeDrawDrop::AddPoint(const glm::vec3& pos) {
    TubeMeshGenerator* generator = tr.get();
    if (!generator || over_) return;
    SceneObject* head = _baseRigit.get();
    if (positions.empty()) {
        // The head moves before SpawnLink runs, because the new link takes its position from the
        // head.
        if (head) head->transform().setPosition(pos);
        ShowCaps(pos);
        positions.push_back(pos);
        SpawnLink();
        return;
    }
    if (!(glm::distance(positions.back(), pos) > 2.0f * generator->radius())) return;
    if (head) head->transform().setPosition(pos);
    if (SceneObject* cap = p2.get()) cap->transform().setPosition(pos);
    positions.push_back(pos);
    RebuildTube();
    SpawnLink();
}

void TubeDrawDrop::SpawnLink() {
    SceneObject* head = _baseRigit.get();
    SceneObject* link = _newRigit.get();
    Rigidbody* headBody = head ? head->GetComponent<Rigidbody>() : nullptr;
    // The template is checked before it is copied, so a failed check leaves no stray object in the
    // scene. The point itself has already been accepted, so positions can then hold more entries
    // than the link list.
    if (!link || !link->GetComponent<SpringJoint>() || !link->GetComponent<Rigidbody>()) {
        Log::Warning("TubeDrawDrop on " + name() + ": the link template needs a Rigidbody and a SpringJoint; no link is made");
        return;
    }
    if (!headBody) {
        Log::Warning("TubeDrawDrop on " + name() + ": the rope's head needs a Rigidbody; no link is made");
        return;
    }
    SceneObject& copy = Instantiate(*link);
    copy.transform().SetParent(head->transform().parent(), false);
    copy.SetActive(true);
    copy.transform().setLocalPosition(head->transform().position());
    auto* joint = copy.GetComponent<SpringJoint>();
    joint->setConnectedBody(headBody);
    // The new link hangs on the head, so the newest surviving older link must be moved from the
    // head to it. Adding C after A and B gives A to B, B to C and C to the head. Destroyed links
    // are skipped.
    for (auto it = _newRigitList.rbegin(); it != _newRigitList.rend(); ++it) {
        if (SpringJoint* earlier = it->get()) {
            earlier->setConnectedBody(copy.GetComponent<Rigidbody>());
            break;
        }
    }
    _newRigitList.emplace_back(joint);
}

void TubeDrawDrop::Update() {
    if (_newRigitList.empty()) return;
    const int links = static_cast<int>(_newRigitList.size());
    const int points = static_cast<int>(positions.size());
    int steps = 0;
    // Walks back from the newest link: with 100 links it visits 99 down to 60. A destroyed link
    // still counts as a step. The loop does not run when the newest link's index lies beyond the
    // last point.
    for (int a = links - 1; a >= 0 && steps < kSyncedLinks && a <= points - 1; --a, ++steps) {
        SpringJoint* link = _newRigitList[static_cast<std::size_t>(a)].get();
        if (!link) continue;
        const glm::vec3 at = link->transform().position();
        // Until AddFinish, link a drives point a - 1, so the newest point stays where it was
        // drawn; with three links, links 2 and 1 move points 1 and 0. Afterwards each visited link
        // drives the point of its own index, the last one included.
        if (_finishUpdateLast) {
            positions[static_cast<std::size_t>(a)] = at;
        } else if (a > 0 && a - 1 < points) {
            positions[static_cast<std::size_t>(a - 1)] = at;
        }
    }
    if (positions.empty()) return;
    if (SceneObject* cap = p2.get()) cap->transform().setPosition(positions.back());
    if (SceneObject* cap = p1.get()) cap->transform().setPosition(positions.front());
    RebuildTube();
}

void TubeDrawDrop::AddFinish() {
    _finishUpdateLast = true;
    SceneObject* head = _baseRigit.get();
    // A body that is no longer kinematic is moved by the physics, so the head stops holding the
    // chain in place.
    if (Rigidbody* body = head ? head->GetComponent<Rigidbody>() : nullptr) body->setIsKinematic(false);
}

void TubeDrawDrop::OnDisable() {
    for (auto& joint : _newRigitList) {
        // Destroys the whole link object, not just its joint.
        if (SpringJoint* link = joint.get()) vanta::Destroy(&link->gameObject());
    }
    _newRigitList.clear();
    // The rope is over; a later point would start a link chain with no rope to hang on.
    if (!positions.empty()) over_ = true;
}
