// Commands and native functions whose effects belong to later layers
// (elements, animation, sound, inventory, game flow, files, profiles,
// platform services). They are registered so that scripts compile and run;
// until a layer brings its own group they do nothing. Move an entry into
// that layer's group when it lands.
#include "script/commands.h"

namespace mengine {

namespace {

uint32_t notYetAvailable(ScriptRuntime&, Value*, int) { return 0; }

const CommandSpec kCommands[] = {
    {55, "show", notYetAvailable, 1, 0},
    {56, "hide", notYetAvailable, 1, 0},
    {57, "move", notYetAvailable, 3, 0},
    {58, "set_z", notYetAvailable, 2, 0},
    {59, "rotate", notYetAvailable, 2, 0},
    {60, "blend", notYetAvailable, 5, 0},
    {61, "emit", notYetAvailable, 8, 0},
    {62, "set_image", notYetAvailable, 2, 0},
    {63, "set_size", notYetAvailable, 3, 0},
    {64, "check_hit", notYetAvailable, 4, 0},
    {65, "check_collision", notYetAvailable, 3, 0},
    {66, "get_image_w", notYetAvailable, 3, 0},
    {67, "get_image_h", notYetAvailable, 3, 0},
    {68, "get_text_w", notYetAvailable, 3, 0},
    {69, "get_text_h", notYetAvailable, 3, 0},
    {70, "set_text_align", notYetAvailable, 3, 0},
    {71, "set_text_props", notYetAvailable, 8, 0},
    {72, "set_hover", notYetAvailable, 3, 0},
    {76, "start", notYetAvailable, 1, 0},
    {77, "stop", notYetAvailable, 1, 0},
    {78, "reset", notYetAvailable, 1, 0},
    {79, "set_ps_option", notYetAvailable, 3, 0},
    {80, "get_ps_option", notYetAvailable, 3, 0},
    {81, "save_ps", notYetAvailable, 1, 0},
    {82, "animate", notYetAvailable, 4, 0},
    {83, "animate_fx", notYetAvailable, 4, 0},
    {84, "fadein", notYetAvailable, 2, 0},
    {85, "fadein_fx", notYetAvailable, 2, 0},
    {86, "fadeout", notYetAvailable, 2, 0},
    {87, "fadeout_fx", notYetAvailable, 2, 0},
    {88, "blendin", notYetAvailable, 2, 0},
    {89, "blendin_fx", notYetAvailable, 2, 0},
    {90, "blendout", notYetAvailable, 2, 0},
    {91, "blendout_fx", notYetAvailable, 2, 0},
    {94, "music", notYetAvailable, 2, 0},
    {95, "ambient", notYetAvailable, 1, 0},
    {96, "sound", notYetAvailable, 5, 0},
    {97, "voice", notYetAvailable, 4, 0},
    {98, "take", notYetAvailable, 2, 0},
    {99, "untake", notYetAvailable, 1, 0},
    {100, "use", notYetAvailable, 2, 0},
    {101, "replace", notYetAvailable, 2, 0},
    {102, "reset_inventory", notYetAvailable, 0, 0},
    {103, "pick_item", notYetAvailable, 2, 0},
    {104, "start_picking_anim", notYetAvailable, 11, 0},
    {105, "render_picking_animations", notYetAvailable, 0, 0},
    {106, "get_scale_factor", notYetAvailable, 2, 0},
    {107, "render_inventory", notYetAvailable, 1, 0},
    {108, "goto", notYetAvailable, 2, 0},
    {109, "open", notYetAvailable, 1, 0},
    {110, "close", notYetAvailable, 1, 0},
    {117, "render_text", notYetAvailable, 8, 0},
    {118, "render_image", notYetAvailable, 13, 0},
};

const NativeSpec kNatives[] = {
    {"update_sounds_cfg", notYetAvailable, 1},
    {"get_hint_offset", notYetAvailable, 3},
    {"engine_request_hint", notYetAvailable, 1},
    {"engine_request_hint_glitter", notYetAvailable, 1},
    {"toggle_hintables", notYetAvailable, 0},
    {"show_actions", notYetAvailable, 0},
    {"show_tasks", notYetAvailable, 0},
    {"reset_profile", notYetAvailable, 0},
    {"delete_profile", notYetAvailable, 1},
    {"load_profile_state", notYetAvailable, 0},
    {"save_profile_state", notYetAvailable, 0},
    {"save_new_profile", notYetAvailable, 0},
    {"get_profile_info", notYetAvailable, 3},
    {"load_profile_info", notYetAvailable, 0},
    {"save_profile_info", notYetAvailable, 0},
    {"reset_profiles", notYetAvailable, 0},
    {"save_profiles", notYetAvailable, 0},
    {"show_ios_keyboard", notYetAvailable, 1},
    {"hide_ios_keyboard", notYetAvailable, 0},
    {"url_get", notYetAvailable, 4},
    {"url_get_image", notYetAvailable, 5},
    {"url_get_file", notYetAvailable, 4},
};

}  // namespace

const CommandGroup kPendingCommands = commandGroup(kCommands);
const CommandGroup kPendingNatives = nativeGroup(kNatives);

}  // namespace mengine
