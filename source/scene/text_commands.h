// The script commands about texts: get_text_w and get_text_h measure an
// element's text with its font; render_text draws a text at once;
// show_ios_keyboard and hide_ios_keyboard place and end text input.
#pragma once

namespace mengine {

class SceneRegistry;
class ScriptRuntime;

// Puts the commands into the command table; the registry's drawer measures
// and draws.
void installTextCommands(SceneRegistry& registry, ScriptRuntime& rt);

}  // namespace mengine
