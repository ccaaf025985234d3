#pragma once

// The toolkit's own shapes. They draw in the caller's coordinates at the
// tessellation of the current quality level and in the current draw mode,
// and leave the caller's matrices as they found them.

// A capped cylinder along +z from z = 0 to z = height; also a frustum or a
// cone, since the radii are independent. An end whose radius is 0 or less is
// left open; the side receives both radii as given.
void drawCylinder(double height, double bottomRadius, double topRadius);

// A sphere about the origin with its poles on the z axis. The shade model is
// smooth afterwards, whatever the draw mode.
void drawSphere(double radius);

// The world axes: red X, green Y and blue Z, 5 units long, labelled 6 units
// out, as flat unlit lines. Leaves the shade model and lighting as it found
// them, and the colour blue.
void drawAxesMarker();
