#pragma once
// Tubes drawn along a finger path. TubeDraw thins the offered points to more than one radius
// apart, keeps two end caps at the tube's ends and rebuilds the tube on every accepted point.
// TubeDrawDrop makes it a rope: each accepted point (more than two radii apart) spawns a link body
// hanging on a spring from the next; every frame the tube follows the newest 40 links; AddFinish
// lets the rope fall. Content calls AddPoint and AddFinish; without a tube generator on the object
// points are ignored.
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics/SpringJoint.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "toolkit/tube/TubeMeshGenerator.h"

class TubeDraw : public vanta::Behaviour {
public:
    vanta::Ref<vanta::SceneObject> p1;
    vanta::Ref<vanta::SceneObject> p2;
    std::vector<glm::vec3> positions;
    vanta::Ref<TubeMeshGenerator> tr;

    virtual void AddPoint(const glm::vec3& pos);
    virtual void AddFinish() {}

protected:
    void Awake() override;
    // Shows both caps at the point.
    void ShowCaps(const glm::vec3& pos);
    void RebuildTube();
};

class TubeDrawDrop : public TubeDraw {
public:
    static constexpr int kSyncedLinks = 40;

    vanta::Ref<vanta::SceneObject> _baseRigit;
    vanta::Ref<vanta::SceneObject> _newRigit;
    std::vector<vanta::Ref<vanta::SpringJoint>> _newRigitList;
    bool _finishUpdateLast = false;

    void AddPoint(const glm::vec3& pos) override;
    void AddFinish() override;
    // Disabling ended the rope: its links are gone and it takes no further points.
    bool isOver() const { return over_; }

protected:
    void Update() override;
    void OnDisable() override;

private:
    void SpawnLink();

    bool over_ = false;
};
