// Hover sparkles of the inventory: each item's two emitters (behind and in
// front of its picture) are made from its hover_ps and hover_front_ps
// elements the first time its particles turn on, follow the item on
// screen, emit while its particles are on and are let go once their last
// particle has died after they turned off.
#include "game/inventory.h"
#include "scene/particles.h"

namespace mengine {

namespace {

Element* hoverDescription(const InventoryItem& item, int which) {
    return which == 0 ? item.hoverPs : item.hoverFrontPs;
}

void placeAtItem(ParticleEmitter& em, const InventoryItem& item) {
    em.x = item.x;
    em.y = item.y;
}

void hoverParticlesChanged(Inventory& inv, InventoryItem& item, bool on) {
    if (!on || !inv.registry) return;
    for (int which = 0; which < 2; ++which) {
        ParticleEmitter*& em = item.hoverEmitters[which];
        if (!em) {
            Element* description = hoverDescription(item, which);
            if (!description) continue;
            em = createEmitter(*inv.registry, *description, true);
            if (!em) continue;
            placeAtItem(*em, item);
            startEmitter(*inv.registry, *em);
        } else if (!em->alive) {
            // Ran dry once; start a fresh cycle.
            startEmitter(*inv.registry, *em);
        }
    }
}

}  // namespace

void installInventoryParticles(Inventory& inv) {
    inv.hooks.later.hoverParticles = [&inv](InventoryItem& item, bool on) { hoverParticlesChanged(inv, item, on); };
}

void advanceInventoryParticles(Inventory& inv) {
    if (!inv.registry) return;
    for (InventoryItem& item : inv.items) {
        for (ParticleEmitter*& em : item.hoverEmitters) {
            if (!em) continue;
            placeAtItem(*em, item);
            advanceEmitter(*inv.registry, *em, item.hoverParticlesOn ? 2 : 0);
            if (!item.hoverParticlesOn && em->particles.empty()) releaseEmitter(*inv.registry, em);
        }
    }
}

}  // namespace mengine
