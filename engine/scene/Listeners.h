#pragma once
// Delivering an engine message to the components of an object that implement a listener
// interface (contacts, triggers, joint breaks).
//
// Every listener the object has when delivery starts is called once, in component order, unless
// its behaviour is inactive or disabled, or an earlier call destroyed it. Each call is guarded: an
// exception is logged under `where` and the next listener still hears the message.
#include <string_view>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"

namespace vanta {

template <typename Listener, typename Call>
void DeliverToListeners(SceneObject* object, std::string_view where, Call&& call) {
    if (!object) return;
    for (Listener* listener : object->GetComponents<Listener>()) {
        auto* behaviour = dynamic_cast<Behaviour*>(listener);
        if (behaviour && !behaviour->isActiveAndEnabled()) continue;
        Ref<Behaviour> alive(behaviour);
        RunGuarded(where, [&] {
            if (!behaviour || alive) call(*listener);
        });
    }
}

}  // namespace vanta
