/*
 * Implements the script commands that change elements. Each command takes its target in args[0],
 * which forEachElement spreads over a single element, an array or a group. It then writes values,
 * flags, tint, size or alignment, and ends with touch. Commands that need the registry are wrapped
 * with bindState when installed; the rest take only the runtime. replaceCommand re-registers each
 * name under the opcode, count and flags the table already holds. Showing and hiding hold and give
 * back an element's image and skeleton assets, and setElementHover keeps the scene's highlight
 * links, drawing them from the registry pool.
 */
#include "scene/element_commands.h"

#include <algorithm>
#include <cmath>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "platform/log.h"
#include "scene/element_properties.h"
#include "scene/scene_elements.h"
#include "scene/scene_videos.h"
#include "script/commands.h"
#include "script/names.h"
#include "script/registry.h"

namespace mengine {

namespace {

// Every change made by a command ends here, raising both the changed flag and dirty on the
// element.
void touch(Element& e) {
    e.flags |= kElementChanged;
    e.dirty = true;
}

// An argument past count counts as not given: with count 3, i 4 gives false even though no slot is
// read.
bool given(const Value* args, int count, int i) { return i < count && !args[i].isEmpty(); }

// Colours (r, g, b) at args[first..]: true when any differs from 1.
bool readColours(const Value* args, int count, int first, double (&rgb)[3]) {
    // Each channel falls back to 1.0 when absent. A channel within 0.001 of 1 counts as white, so
    // (1, 1, 0.9995) reports no tint.
    bool differs = false;
    for (int i = 0; i < 3; ++i) {
        rgb[i] = argNumber(args, count, first + i, 1.0);
        if (std::fabs(rgb[i] - 1.0) > 0.001) differs = true;
    }
    return differs;
}

// The registry is bound at install time; rt and the count are unused.
uint32_t cmdShow(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int) {
    forEachElement(args[0], [&registry](Element& e) { showElement(registry, e, true); });
    return 0;
}

uint32_t cmdHide(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int) {
    forEachElement(args[0], [&registry](Element& e) { showElement(registry, e, false); });
    return 0;
}

// Without a value the command gives the value back to the animation.
void releaseToAnimation(SceneRegistry* r, Element& e, uint32_t setFlag) {
    // Clearing setFlag marks the value as no longer set by script. The restart hook is optional
    // and is skipped when r is null or the hook is unset.
    e.flags &= ~setFlag;
    touch(e);
    if (r && r->updateHooks.restartAnimation) r->updateHooks.restartAnimation(*r, e);
}

uint32_t cmdMove(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) {
    // An element in args[1] supplies both x and y. A number sets x. Anything else, including no
    // second argument, hands the position back to the animation.
    const Element* other = elementOf(args[1]);
    const bool hasPosition = other || (count > 1 && args[1].isNumber());
    forEachElement(args[0], [&](Element& e) {
        if (!hasPosition) return releaseToAnimation(&registry, e, kElementMoved);
        if (other) {
            e.values[ValueX] = other->values[ValueX];
            e.values[ValueY] = other->values[ValueY];
        } else {
            e.values[ValueX] = static_cast<float>(args[1].number);
            // y changes only with a numeric third argument: move(e, 5) sets x to 5 and leaves y as
            // it was.
            if (count > 2 && args[2].isNumber()) e.values[ValueY] = static_cast<float>(args[2].number);
        }
        e.flags |= kElementMoved;
        touch(e);
    });
    return 0;
}

// Same rule as move for one slot of e.values: value is the slot index and setFlag the flag that
// marks it as set by script.
uint32_t setOneValue(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count, int value, uint32_t setFlag) {
    const Element* other = elementOf(args[1]);
    const bool hasValue = other || (count > 1 && args[1].isNumber());
    forEachElement(args[0], [&](Element& e) {
        if (!hasValue) return releaseToAnimation(&registry, e, setFlag);
        e.values[value] = other ? other->values[value] : static_cast<float>(args[1].number);
        e.flags |= setFlag;
        touch(e);
    });
    return 0;
}

uint32_t cmdSetZ(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) {
    return setOneValue(registry, rt, args, count, ValueZ, kElementZSet);
}
uint32_t cmdRotate(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) {
    return setOneValue(registry, rt, args, count, ValueAngle, kElementRotated);
}

uint32_t cmdBlend(ScriptRuntime&, Value* args, int count) {
    double rgb[3];
    // Colours start at args[2]; args[1] is alpha.
    const bool tinted = readColours(args, count, 2, rgb);
    // Only args[2] is checked, so an explicit (1, 1, 1) counts as given even though readColours
    // reports no tint.
    const bool coloursGiven = given(args, count, 2);
    forEachElement(args[0], [&](Element& e) {
        if (count > 1 && args[1].isNumber())
            e.alpha = static_cast<int16_t>(std::clamp(roundToInt(args[1].number * 1024.0), -32767, 32767));
        if (tinted) {
            for (int i = 0; i < 3; ++i) e.tint[i] = colourByte(rgb[i]);
            e.flags |= kElementTinted;
        } else if (coloursGiven) {
            // White given explicitly takes the tint off; alpha alone keeps it.
            for (uint8_t& t : e.tint) t = 255;
            e.flags &= ~kElementTinted;
        }
        touch(e);
    });
    return 0;
}

uint32_t cmdSetImage(ScriptRuntime&, Value* args, int) {
    // When args[1] is not an element, source is null and each target goes back to its own
    // definition's image.
    Element* source = elementOf(args[1]);
    forEachElement(args[0], [source](Element& e) { setElementImageSource(e, source); });
    return 0;
}

uint32_t cmdSetSize(ScriptRuntime&, Value* args, int count) {
    const Element* other = elementOf(args[1]);
    // No size clears the override. An element copies that element's definition size, or 0 × 0
    // without a definition. A number sets the width, with the height from args[2] or
    // elementBaseHeight.
    const bool hasSize = other || (count > 1 && args[1].isNumber());
    forEachElement(args[0], [&](Element& e) {
        if (!hasSize) {
            e.hasSizeOverride = false;
            e.sizeOverrideW = e.sizeOverrideH = 0;
        } else if (other) {
            e.sizeOverrideW = other->definition ? other->definition->width : 0;
            e.sizeOverrideH = other->definition ? other->definition->height : 0;
            e.hasSizeOverride = true;
        } else {
            float h = count > 2 && args[2].isNumber() ? static_cast<float>(args[2].number) : elementBaseHeight(e);
            e.sizeOverrideW = static_cast<float>(args[1].number);
            e.sizeOverrideH = h;
            e.hasSizeOverride = true;
        }
        touch(e);
    });
    return 0;
}

// A digit of the alignment code; a missing, zero or out-of-range number
// keeps the digit.
int alignmentDigit(const Value* args, int count, int i, int current) {
    // Only 1–9 are accepted: 0, 10 or a non-number keep the current digit.
    if (i >= count || !args[i].isNumber()) return current;
    int32_t d = roundToInt(args[i].number);
    return d >= 1 && d <= 9 ? d : current;
}

void setAlignment(Element& e, const Value* args, int count, int unitsArg, int tensArg) {
    // alignment holds two decimal digits. With alignment 23, units argument 5 and no tens
    // argument, the result is 25.
    int units = alignmentDigit(args, count, unitsArg, e.alignment % 10);
    int tens = alignmentDigit(args, count, tensArg, (e.alignment / 10) % 10);
    e.alignment = static_cast<uint8_t>(tens * 10 + units);
}

uint32_t cmdSetTextAlign(ScriptRuntime&, Value* args, int count) {
    forEachElement(args[0], [&](Element& e) {
        setAlignment(e, args, count, 1, 2);
        touch(e);
    });
    return 0;
}

uint32_t cmdSetTextProps(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) {
    // A non-number becomes -1, which fails the 0–255 range. The optional fontExists hook can still
    // reject a number in range.
    int32_t font = count > 1 && args[1].isNumber() ? roundToInt(args[1].number) : -1;
    bool fontOk = font >= 0 && font <= 255;
    if (fontOk && registry.updateHooks.fontExists) fontOk = registry.updateHooks.fontExists(font);
    double rgb[3];
    const bool coloured = readColours(args, count, 4, rgb);
    const bool coloursGiven = given(args, count, 4);
    forEachElement(args[0], [&](Element& e) {
        if (fontOk) e.font = static_cast<uint8_t>(font);
        setAlignment(e, args, count, 2, 3);
        // Any colour given rewrites all three channels; an explicit white (1, 1, 1) writes 255 to
        // each.
        if (coloured || coloursGiven)
            for (int i = 0; i < 3; ++i) e.textColour[i] = coloured ? colourByte(rgb[i]) : 255;
        // The outline flag changes only when an eighth argument is present.
        if (count > 7) {
            if (isTrue(args[7])) e.flags |= kElementOutline;
            else e.flags &= ~kElementOutline;
        }
        touch(e);
    });
    return 0;
}

uint32_t cmdSetHover(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) {
    Element* base = elementOf(args[0]);
    // Only a single element is accepted here; arrays and groups in args[0] do nothing.
    if (!base) return 0;
    setElementHover(registry, *base, elementOf(args[1]), static_cast<float>(argNumber(args, count, 2, 0.0)));
    return 0;
}

}  // namespace

// The table is searched by name atom. A name with no atom skips the loop, and the uint8_t opcode
// wraps from 255 to 0, which ends the scan. Both cases fall through to the warning.
void replaceCommand(ScriptRuntime& rt, const char* name, CommandBody implementation) {
    Atom* atom = atoms().find(name);
    for (uint8_t opcode = 1; atom && opcode != 0; ++opcode) {
        CommandEntry& entry = rt.commands[opcode];
        if (entry.name != atom) continue;
        // The flags are rebuilt from the entry, so a declaration or a block-owning command keeps
        // those traits after replacement.
        uint8_t flags = static_cast<uint8_t>((entry.level ? kDeclaration : 0) | (entry.hasBlock ? kOwnsBlock : 0));
        registerCommand(rt, opcode, name, implementation, entry.declaredCount, flags);
        return;
    }
    // The command table is filled before the layers install their commands.
    report(LogWarning, "Script", "command %s is not in the command table", name);
}

void acquireElementTexture(Element& e, bool immediate) {
    // A movie's video loads when it shows and goes when it hides.
    holdMovieVideo(e);
    // The movie video is held before this check, so it is handled on every call even when the
    // textures are already held.
    if (e.textureHeld) return;
    MImageAsset* image = elementImage(e);
    // A skeleton is loaded with its element: its pictures are its pages.
    MAsset* skeleton = e.definition ? e.definition->skeleton : nullptr;
    AssetManager* assets = currentAssetManager();
    // Without assets or an asset manager, textureHeld stays false so a later call can try again.
    if ((!image && !skeleton) || !assets) return;
    if (image) assets->acquire(image, immediate);
    if (skeleton) assets->acquire(skeleton, immediate);
    // The exact assets acquired are recorded, so release gives back these even if the image source
    // changes meanwhile.
    e.heldImage = image;
    e.heldSkeleton = skeleton;
    e.textureHeld = true;
}

void releaseElementTexture(Element& e) {
    releaseMovieVideo(e);
    if (!e.textureHeld) return;
    // Release prefers the recorded image. When only a skeleton was held no image is released; the
    // current elementImage is used only when neither is recorded.
    MImageAsset* image = e.heldImage ? e.heldImage : e.heldSkeleton ? nullptr : elementImage(e);
    if (AssetManager* assets = currentAssetManager()) {
        if (image) assets->release(image);
        if (e.heldSkeleton) assets->release(e.heldSkeleton);
    }
    e.heldImage = nullptr;
    e.heldSkeleton = nullptr;
    e.textureHeld = false;
}

void showElement(SceneRegistry& registry, Element& e, bool show) {
    // Showing acquires textures only while the element's scene is current; hiding releases them
    // regardless.
    if (show) {
        e.flags |= kElementVisible | kElementActive;
        if (registry.updateHooks.endFade) registry.updateHooks.endFade(registry, e);
        if (e.scene && e.scene->current) acquireElementTexture(e);
    } else {
        e.flags &= ~(kElementVisible | kElementActive);
        releaseElementTexture(e);
    }
    touch(e);
}

void setElementImageSource(Element& e, Element* source) {
    // An element naming itself as source is treated as none.
    if (source == &e) source = nullptr;
    const bool held = e.textureHeld;
    releaseElementTexture(e);
    e.imageSource = source;
    // Textures are reacquired for the new source only if they were held before, so a hidden
    // element does not start loading.
    if (held) acquireElementTexture(e);
    touch(e);
}

void setElementHover(SceneRegistry& registry, Element& base, Element* highlight, float zoom) {
    if (!base.scene) return;
    std::vector<HighlightLink*>& links = base.scene->highlightLinks;
    // The link list is compacted in place: kept counts the surviving links written back to the
    // front.
    size_t kept = 0;
    for (HighlightLink* link : links) {
        if (link && link->base == &base) {
            link->active = false;
            // Links that have faded out already go now, so repeated calls
            // cannot pile up links in a scene that is not updated.
            if (link->level <= 0.01f) {
                registry.pools.highlights.give(link);
                continue;
            }
        }
        links[kept++] = link;
    }
    links.resize(kept);
    // With no highlight and zoom at or below 0.01, the call only deactivates the old links.
    if (!highlight && zoom <= 0.01f) return;
    HighlightLink* link = registry.pools.highlights.take();
    link->active = true;
    link->base = &base;
    link->highlight = highlight;
    link->hoverZoom = zoom;
    link->level = 0;
    links.push_back(link);
    touch(base);
}

void installElementCommands(SceneRegistry& registry, ScriptRuntime& rt) {
    // Names must already exist in rt's command table, or replaceCommand warns and leaves them
    // unset.
    replaceCommand(rt, "show", bindState<cmdShow>(registry));
    replaceCommand(rt, "hide", bindState<cmdHide>(registry));
    replaceCommand(rt, "move", bindState<cmdMove>(registry));
    replaceCommand(rt, "set_z", bindState<cmdSetZ>(registry));
    replaceCommand(rt, "rotate", bindState<cmdRotate>(registry));
    replaceCommand(rt, "blend", cmdBlend);
    replaceCommand(rt, "set_image", cmdSetImage);
    replaceCommand(rt, "set_size", cmdSetSize);
    replaceCommand(rt, "set_text_align", cmdSetTextAlign);
    replaceCommand(rt, "set_text_props", bindState<cmdSetTextProps>(registry));
    replaceCommand(rt, "set_hover", bindState<cmdSetHover>(registry));
}

}  // namespace mengine
