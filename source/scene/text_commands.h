// The script commands about texts: get_text_w and get_text_h measure an
// element's text with its font; render_text draws a text at once;
// show_ios_keyboard and hide_ios_keyboard place and end text input.
#pragma once

namespace mengine {

class ScriptRuntime;

// Puts the commands into the command table; the registry is rt.host.owner
// and its drawer measures and draws.
void installTextCommands(ScriptRuntime& rt);

}  // namespace mengine
