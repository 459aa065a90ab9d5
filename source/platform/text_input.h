// Text input for typed characters: the area an input method (or a screen
// keyboard) should keep clear, and switching input on and off.
#pragma once

namespace mengine {

// Starts text input with the given window rectangle (pixels) as the input
// area. Nothing without a video subsystem.
void textInputStart(int x, int y, int width, int height);

// Stops text input where a screen keyboard would cover the game. On
// desktops it stays on: typed characters must keep reaching the game.
void textInputStop();

}  // namespace mengine
