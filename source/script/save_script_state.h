// A scene's script object between the live runtime and its staging record:
// what changed since play began is captured (values without the save mark,
// tasks that differ from their initial state, scheduled signals, deferred
// calls), and a checked record is applied on top of the freshly started
// scene. Names that no longer exist are counted and skipped.
#pragma once

#include <functional>

#include "script/save_values.h"

namespace mengine {

struct ScriptObject;

// True for an element that was made at run time (its tasks are not saved).
using ElementIsDynamic = std::function<bool(const Value& element)>;

void captureScriptState(ValueCapture& capture, ScriptObject& so, SavedScriptState& out,
                        const ElementIsDynamic& elementIsDynamic);
// Records whose names match nothing are counted in apply.
void applyScriptState(ValueApply& apply, ScriptObject& so, const SavedScriptState& in);

// Gives every value of the script object the save mark: variables, array
// entries and member maps, task variables, signal and function properties.
void markScriptObjectSaved(ScriptObject& so);
// Gives every value of a property map the save mark.
void markPropertiesSaved(MemberMap& map);

}  // namespace mengine
