/*
 * Decides whether the pointer is on the interface, asking the isOnUI flag first and the event
 * system second. Both raycasting paths empty and refill the shared m_list, so its contents last
 * only until the next query.
 */
#include "toolkit/input/InputUtil.h"

#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"

namespace D3GM_Utils {

using namespace vanta;

bool InputUtil::CheckMouseOnUI() { return isOnUI || IsPointerOverUI(); }

bool InputUtil::IsPointerOverUI() {
    EventSystem* events = EventSystem::current;
    if (!events) return false;
    if (Input::touchCount() == 0) return events->IsPointerOverGameObject(-1);
    for (const Touch& touch : Input::touches()) {
        if (events->IsPointerOverGameObject(touch.fingerId)) return true;
    }
    // Reached when there are touches but no finger is reported over an element; a raycast at the
    // mouse position then decides.
    PointerEventData data(events);
    data.position = Input::mousePosition();
    m_list.clear();
    events->RaycastAll(data, m_list);
    return !m_list.empty();
}

bool InputUtil::IsPointerOverGameObject(Canvas* canvas, glm::vec2 screenPosition) {
    if (isOnUI) return true;
    EventSystem* events = EventSystem::current;
    if (!events || !canvas) return false;
    auto* raycaster = canvas->gameObject().GetComponent<GraphicRaycaster>();
    if (!raycaster) return false;
    PointerEventData data(events);
    data.position = screenPosition;
    m_list.clear();
    raycaster->Raycast(data, m_list);
    return !m_list.empty();
}

}  // namespace D3GM_Utils
