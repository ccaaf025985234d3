#pragma once

// A small upper-case raster font for labels in the view: 8 × 13 pixel cells,
// two of the thirteen rows below the baseline, 10 pixels of advance.

// Draws `text` at the current raster position in the current colour and
// moves the raster position along. Letters "A" to "Z", the space and the
// signs ". , _ - : >" draw; every other byte draws nothing and does not move. The font's display
// lists are made in the context that is current at the first call and kept for the rest of the run.
void drawLabel(const char* text);
