/*
 * Draws ImGui panels over the window and routes SDL input to them. HandleEvent feeds events to
 * ImGui while the panels are shown and tells the caller which ones they claim; Draw then runs one
 * complete ImGui frame. The hierarchy panel sets the model's selected object, which the components
 * panel reads later in the same frame. Edits go back through InspectorModel::SetField, and a
 * refused edit becomes a warning in the log.
 */
#include "app/inspector/Inspector.h"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "app/window/SdlWindow.h"
#include "engine/scene/SceneObject.h"

namespace vanta::host {
namespace {

// Error, Assert and Exception share the red of the default case, as would a type added without a
// case of its own.
ImVec4 ColourOf(LogType type) {
    switch (type) {
        case LogType::Log: return ImVec4(0.85f, 0.85f, 0.85f, 1.0f);
        case LogType::Warning: return ImVec4(1.0f, 0.8f, 0.3f, 1.0f);
        default: return ImVec4(1.0f, 0.4f, 0.4f, 1.0f);
    }
}

}  // namespace

// The ImGui context has to exist before GetIO or either backend is used; the destructor takes the
// three down in reverse order.
Inspector::Inspector(SdlWindow& window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // the layout is not worth a file in the working folder
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window.handle(), window.glContext());
    // This string heads the shaders the backend compiles, so the window's GL context must support
    // GLSL 3.30.
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

// The backends keep their state through the ImGui context, so both shut down before it is
// destroyed. The GL context must still be alive and current, because the OpenGL backend deletes
// its GL objects here.
Inspector::~Inspector() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool Inspector::HandleEvent(const SDL_Event& event) {
    // Key repeats are left out so that holding F1 toggles once. The test stands before the
    // visibility check because F1 must also work while the panels are hidden.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F1 && !event.key.repeat) {
        visible_ = !visible_;
        return true;
    }
    if (!visible_) return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    // ImGui has received the event by now; the return value only tells the caller whether to keep
    // it from the game. The capture flags come from ImGui's latest NewFrame, so they reflect the
    // panels as last drawn.
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return io.WantCaptureKeyboard;
        default:
            return false;
    }
}

void Inspector::Draw(Engine& engine, float frameMilliseconds) {
    // Recorded even while hidden, so the graph already has a history when the panels are opened.
    model_.AddFrameTime(frameMilliseconds);
    if (!visible_) return;
    // Both backend calls come before ImGui::NewFrame, which relies on the display size and frame
    // timing the SDL backend sets.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawHierarchy(engine);
    DrawComponents();
    DrawLog();
    DrawFrameTime();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Inspector::DrawHierarchy(Engine& engine) {
    // With no ini file, these positions apply once in each run; after that the user can move and
    // resize the panels freely.
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 420), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Hierarchy")) {
        int index = 0;
        for (const HierarchyRow& row : model_.Hierarchy(engine)) {
            if (!row.scene.empty()) {
                ImGui::Separator();
                ImGui::TextDisabled("%s", row.scene.c_str());
            }
            // ImGui tells widgets apart by label, and objects may share a name, so the row number
            // is pushed to keep their ids distinct.
            ImGui::PushID(index++);
            // Indent(0) would mean ImGui's default spacing rather than none, hence the extra
            // pixel: depth 0 moves by 1, depth 2 by 29. Unindent must be given the same amount.
            ImGui::Indent(static_cast<float>(row.depth) * 14.0f + 1.0f);
            if (!row.activeInHierarchy) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
            bool selected = model_.selected.get() == row.object.get();
            if (ImGui::Selectable(row.name.c_str(), selected)) model_.selected = row.object;
            if (!row.activeInHierarchy) ImGui::PopStyleColor();
            ImGui::Unindent(static_cast<float>(row.depth) * 14.0f + 1.0f);
            ImGui::PopID();
        }
    }
    // End is due even when Begin returned false for a collapsed window; the same holds for the
    // other panels.
    ImGui::End();
}

void Inspector::DrawComponents() {
    ImGui::SetNextWindowPos(ImVec2(320, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(360, 420), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Components")) {
        SceneObject* object = model_.selected.get();
        if (!object) {
            ImGui::TextDisabled("Select an object in the hierarchy.");
        } else {
            bool active = object->activeSelf();
            if (ImGui::Checkbox(object->name().c_str(), &active)) object->SetActive(active);
            ImGui::Text("tag %s, layer %d", object->tag().c_str(), object->layer());
            int index = 0;
            for (ComponentRows& rows : InspectorModel::Components(*object)) {
                // Two components of one type have equal headers and field labels; the index keeps
                // their widgets apart.
                ImGui::PushID(index++);
                if (ImGui::CollapsingHeader(rows.typeName.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
                    for (FieldRow& field : rows.fields) {
                        // Fetched again for each field, since an edit made earlier in this loop
                        // may run code that ends the component. The break leaves only the field
                        // loop, so PopID below still runs.
                        Component* component = rows.component.get();
                        if (!component) break;
                        nlohmann::json edited = field.value;
                        bool changed = false;
                        const char* label = field.name.c_str();
                        if (!field.editable) {
                            ImGui::TextDisabled("%s: %s", label, field.value.dump().c_str());
                            continue;
                        }
                        // The declared kind and the JSON type are both tested because get would
                        // throw on a mismatch. A value that fits no branch is shown as plain text.
                        if (field.kind == "bool" && field.value.is_boolean()) {
                            bool v = field.value.get<bool>();
                            if ((changed = ImGui::Checkbox(label, &v))) edited = v;
                        } else if (field.kind == "int" && field.value.is_number()) {
                            int v = field.value.get<int>();
                            if ((changed = ImGui::InputInt(label, &v))) edited = v;
                        } else if (field.kind == "float" && field.value.is_number()) {
                            float v = field.value.get<float>();
                            if ((changed = ImGui::DragFloat(label, &v, 0.01f))) edited = v;
                        } else if (field.kind == "string" && field.value.is_string()) {
                            std::string v = field.value.get<std::string>();
                            if ((changed = ImGui::InputText(label, &v))) edited = v;
                        } else if (field.kind == "color" && field.value.is_array() && field.value.size() == 4) {
                            // Must be tested before the general array branch, which would also
                            // accept four numbers. A colour stored without alpha has three and
                            // lands there, edited as plain numbers and written back as three.
                            float v[4];
                            for (int i = 0; i < 4; ++i) v[i] = field.value[i].get<float>();
                            if ((changed = ImGui::ColorEdit4(label, v))) edited = {v[0], v[1], v[2], v[3]};
                        } else if (field.value.is_array() && field.value.size() >= 2 && field.value.size() <= 4) {
                            float v[4] = {0, 0, 0, 0};
                            int n = static_cast<int>(field.value.size());
                            for (int i = 0; i < n; ++i) v[i] = field.value[i].get<float>();
                            if ((changed = ImGui::DragScalarN(label, ImGuiDataType_Float, v, n, 0.01f))) {
                                edited = nlohmann::json::array();
                                for (int i = 0; i < n; ++i) edited.push_back(v[i]);
                            }
                        } else {
                            ImGui::TextDisabled("%s: %s", label, field.value.dump().c_str());
                        }
                        // On refusal the setting keeps its value, and the next frame reads it
                        // afresh from the component.
                        if (changed && !InspectorModel::SetField(*component, field.name, edited, editError_)) {
                            Log::Warning("Inspector: " + editError_);
                        }
                    }
                }
                ImGui::PopID();
            }
        }
    }
    ImGui::End();
}

void Inspector::DrawLog() {
    ImGui::SetNextWindowPos(ImVec2(10, 440), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(670, 220), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Log")) {
        for (LogType type : {LogType::Log, LogType::Warning, LogType::Error, LogType::Assert, LogType::Exception}) {
            bool show = model_.showType(type);
            if (ImGui::Checkbox(std::string(ToString(type)).c_str(), &show)) model_.setShowType(type, show);
            // Also runs after the last checkbox, which puts the Clear button on the same row.
            ImGui::SameLine();
        }
        // Clearing has to come before LogLines is called below, since that returns pointers to the
        // stored lines.
        if (ImGui::Button("Clear")) model_.ClearLog();
        ImGui::BeginChild("lines");
        for (const LogLine* line : model_.LogLines()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ColourOf(line->type));
            ImGui::TextUnformatted(line->text.c_str());
            ImGui::PopStyleColor();
        }
        // Follows new lines only while the view is at the bottom; once the user scrolls up, it
        // stays put.
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
    }
    ImGui::End();
}

void Inspector::DrawFrameTime() {
    ImGui::SetNextWindowPos(ImVec2(690, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(260, 110), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Frame time")) {
        const auto& times = model_.frameTimes();
        // PlotLines reads one contiguous array, which a deque does not provide, so the times are
        // copied.
        std::vector<float> values(times.begin(), times.end());
        // An average of 20 ms shows as 50 fps; with an average of zero the rate is shown as 0
        // instead of dividing.
        ImGui::Text("%.2f ms average (%.0f fps)", model_.averageFrameTime(),
                    model_.averageFrameTime() > 0 ? 1000.0f / model_.averageFrameTime() : 0.0f);
        ImGui::PlotLines("##frames", values.data(), static_cast<int>(values.size()), 0, nullptr, 0.0f, 50.0f,
                         ImVec2(-1, 50));
    }
    ImGui::End();
}

}  // namespace vanta::host
