#pragma once

// Connects the toolkit to the X server named by DISPLAY. A busy X server
// (a virtual one on a loaded machine, say) now and then refuses a connection
// made right after another client left; a few short retries ride that out
// instead of ending the program. Returns false when there is no server to
// talk to at all. It sits with the dialog seam, in the lowest library that
// talks to the toolkit, so the program and its tests share it.
bool connectToDisplay();
