// The gameplay services of one engine run and how they reach each other:
// the game flow asks the pointer to drop what it carries, the pointer asks
// the inventory for its bars' input and hovered item, the inventory asks
// the pointer to run a scene's input, and so on.
#pragma once

#include <cstdint>

#include "game/found_object_flights.h"
#include "game/download_commands.h"
#include "game/game_flow.h"
#include "game/hint_search.h"
#include "game/inventory.h"
#include "game/platform_notifications.h"
#include "game/pointer.h"
#include "game/profiles.h"
#include "game/sound_control.h"
#include "game/video_control.h"

namespace mengine {

struct SceneScripts;
struct LocalizationTable;
struct FontTable;

// What the services need of the engine each tick.
struct ServicesInput {
    float pointerX = 0, pointerY = 0;
    uint8_t* buttonPressed = nullptr;   // taken by the pointer (cleared)
    uint8_t* buttonReleased = nullptr;
    const uint8_t* buttonHeld = nullptr;
    bool escapePressed = false;
    double engineSpeed = 1;
};

struct GameServices {
    GameFlow flow;
    PointerState pointer;
    Inventory inventory;
    NotificationState notifications;
    SoundControl sound;
    HintSearch hints;
    FoundObjectFlights flights;
    VideoControl video;
    Profiles profiles;
    DownloadCommands downloads;  // the engine run gives it its download manager
    ServicesInput input;  // filled by the engine before every tick
    const LocalizationTable* localization = nullptr;
};

// Installs the flow, the pointer, the inventory, the hints and flights and
// the sound into the scripts and
// connects their hooks. The game flow's own hooks for the engine (loading
// phase, frame timer) are the caller's.
void installGameServices(GameServices& services, SceneScripts& scripts, const MConfigurationAsset* config);

// After the scenes are prepared: the inventory's bars and items.
void createGameItems(GameServices& services, SceneScripts& scripts);
// After the scripts are linked: root functions the services call.
void findServiceFunctions(GameServices& services);
// While the assets load: pointer kinds and the inventory's markers.
void loadServiceImages(GameServices& services, SceneScripts& scripts, const FontTable* fonts);

// What the inventory needs to know this tick.
InventoryContext inventoryContext(GameServices& services);

}  // namespace mengine
