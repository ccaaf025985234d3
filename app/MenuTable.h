#pragma once

#include <FL/Fl_Menu_Item.H>

// The menu bar's static table, used in place so the toolkit keeps the radio
// and toggle states in it; the animation timer reads the "Enable" row here.
extern Fl_Menu_Item menuTable[];

// Row indices of the rows other code reads.
enum MenuRow {
  kMenuNormal = 8,
  kMenuHighQuality = 11,
  kMenuMediumQuality = 12,
  kMenuLightCameraMarkers = 15,
  kMenuNormalMarkers = 16,
  kMenuAnimateEnable = 19,
};
