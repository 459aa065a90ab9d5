// The signatures of the commands and native functions whose work belongs
// to higher layers. The script layer declares every one of them here, so
// that scripts compile against the same opcodes and counts whether or not
// the scene and game layers are installed.
//
// The body column says who brings the work:
//   bodyFromLayerAbove  the scene or game layer installs it over this entry
//                       (elements, hit tests, texts, pictures, animations,
//                       overlays, particles, taking, inventory, scene changes,
//                       profiles, the on-screen keyboard, sound and music, hints,
//                       found-object flights and downloads);
//   notYetAvailable     no layer provides it yet.
// When a layer brings one of the latter, switch its body to
// bodyFromLayerAbove. Keep the table in its order: the registration order
// is the order the names are created in.
#include "script/commands_pending.h"

#include "script/commands.h"

namespace mengine {

uint32_t bodyFromLayerAbove(ScriptRuntime&, Value*, int) { return 0; }
uint32_t notYetAvailable(ScriptRuntime&, Value*, int) { return 0; }

namespace {

const CommandSpec kCommands[] = {
    {55, "show", bodyFromLayerAbove, 1, 0},
    {56, "hide", bodyFromLayerAbove, 1, 0},
    {57, "move", bodyFromLayerAbove, 3, 0},
    {58, "set_z", bodyFromLayerAbove, 2, 0},
    {59, "rotate", bodyFromLayerAbove, 2, 0},
    {60, "blend", bodyFromLayerAbove, 5, 0},
    {61, "emit", bodyFromLayerAbove, 8, 0},
    {62, "set_image", bodyFromLayerAbove, 2, 0},
    {63, "set_size", bodyFromLayerAbove, 3, 0},
    {64, "check_hit", bodyFromLayerAbove, 4, 0},
    {65, "check_collision", bodyFromLayerAbove, 3, 0},
    {66, "get_image_w", bodyFromLayerAbove, 3, 0},
    {67, "get_image_h", bodyFromLayerAbove, 3, 0},
    {68, "get_text_w", bodyFromLayerAbove, 3, 0},
    {69, "get_text_h", bodyFromLayerAbove, 3, 0},
    {70, "set_text_align", bodyFromLayerAbove, 3, 0},
    {71, "set_text_props", bodyFromLayerAbove, 8, 0},
    {72, "set_hover", bodyFromLayerAbove, 3, 0},
    {76, "start", bodyFromLayerAbove, 1, 0},
    {77, "stop", bodyFromLayerAbove, 1, 0},
    {78, "reset", bodyFromLayerAbove, 1, 0},
    {79, "set_ps_option", bodyFromLayerAbove, 3, 0},
    {80, "get_ps_option", bodyFromLayerAbove, 3, 0},
    {81, "save_ps", bodyFromLayerAbove, 1, 0},
    {82, "animate", bodyFromLayerAbove, 4, 0},
    {83, "animate_fx", bodyFromLayerAbove, 4, 0},
    {84, "fadein", bodyFromLayerAbove, 2, 0},
    {85, "fadein_fx", bodyFromLayerAbove, 2, 0},
    {86, "fadeout", bodyFromLayerAbove, 2, 0},
    {87, "fadeout_fx", bodyFromLayerAbove, 2, 0},
    {88, "blendin", bodyFromLayerAbove, 2, 0},
    {89, "blendin_fx", bodyFromLayerAbove, 2, 0},
    {90, "blendout", bodyFromLayerAbove, 2, 0},
    {91, "blendout_fx", bodyFromLayerAbove, 2, 0},
    {94, "music", bodyFromLayerAbove, 2, 0},
    {95, "ambient", bodyFromLayerAbove, 1, 0},
    {96, "sound", bodyFromLayerAbove, 5, 0},
    {97, "voice", bodyFromLayerAbove, 4, 0},
    {98, "take", bodyFromLayerAbove, 2, 0},
    {99, "untake", bodyFromLayerAbove, 1, 0},
    {100, "use", bodyFromLayerAbove, 2, 0},
    {101, "replace", bodyFromLayerAbove, 2, 0},
    {102, "reset_inventory", bodyFromLayerAbove, 0, 0},
    {103, "pick_item", bodyFromLayerAbove, 2, 0},
    {104, "start_picking_anim", bodyFromLayerAbove, 11, 0},
    {105, "render_picking_animations", bodyFromLayerAbove, 0, 0},
    {106, "get_scale_factor", bodyFromLayerAbove, 2, 0},
    {107, "render_inventory", bodyFromLayerAbove, 1, 0},
    {108, "goto", bodyFromLayerAbove, 2, 0},
    {109, "open", bodyFromLayerAbove, 1, 0},
    {110, "close", bodyFromLayerAbove, 1, 0},
    {117, "render_text", bodyFromLayerAbove, 8, 0},
    {118, "render_image", bodyFromLayerAbove, 13, 0},
};

const NativeSpec kNatives[] = {
    {"update_sounds_cfg", bodyFromLayerAbove, 1},
    {"get_hint_offset", bodyFromLayerAbove, 3},
    {"engine_request_hint", bodyFromLayerAbove, 1},
    {"engine_request_hint_glitter", bodyFromLayerAbove, 1},
    {"toggle_hintables", bodyFromLayerAbove, 0},
    {"show_actions", bodyFromLayerAbove, 0},
    {"show_tasks", bodyFromLayerAbove, 0},
    {"reset_profile", bodyFromLayerAbove, 0},
    {"delete_profile", bodyFromLayerAbove, 1},
    {"load_profile_state", bodyFromLayerAbove, 0},
    {"save_profile_state", bodyFromLayerAbove, 0},
    {"save_new_profile", bodyFromLayerAbove, 0},
    {"get_profile_info", bodyFromLayerAbove, 3},
    {"load_profile_info", bodyFromLayerAbove, 0},
    {"save_profile_info", bodyFromLayerAbove, 0},
    {"reset_profiles", bodyFromLayerAbove, 0},
    {"save_profiles", bodyFromLayerAbove, 0},
    {"show_ios_keyboard", bodyFromLayerAbove, 1},
    {"hide_ios_keyboard", bodyFromLayerAbove, 0},
    {"url_get", bodyFromLayerAbove, 4},
    {"url_get_image", bodyFromLayerAbove, 5},
    {"url_get_file", bodyFromLayerAbove, 4},
};

}  // namespace

const CommandGroup kPendingCommands = commandGroup(kCommands);
const CommandGroup kPendingNatives = nativeGroup(kNatives);

}  // namespace mengine
