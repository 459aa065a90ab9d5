// The script commands about an element's picture: get_image_w and
// get_image_h give its size, render_image draws it at once (from an
// element's script renderer).
#pragma once

namespace mengine {

class SceneRegistry;
class ScriptRuntime;

// Puts the commands into the command table; the registry's drawer draws.
void installImageCommands(SceneRegistry& registry, ScriptRuntime& rt);

}  // namespace mengine
