#include "scene/wait_list.h"

namespace mengine {

void WaitList::add(Scene* scene, const char* kind, Atom* sceneName, Atom* elementName, const void* tag) {
    ++count_;
    if (entries_.size() >= kMaxWaitEntries) {
        // Full: only a scene not listed yet still needs a place, so that the
        // question "does this scene wait" keeps its answer.
        if (entries_.size() >= kWaitEntryCapacity || hasScene(scene)) return;
    }
    entries_.push_back(WaitEntry{scene, kind ? kind : "", sceneName, elementName, tag});
}

void WaitList::clear() {
    entries_.clear();
    count_ = 0;
}

bool WaitList::hasScene(const Scene* scene) const {
    for (const WaitEntry& entry : entries_)
        if (entry.scene == scene) return true;
    return false;
}

}  // namespace mengine
