#pragma once

// A CPU port of Perlin's reference improved noise ("Improving Noise",
// SIGGRAPH 2002), in double precision, for checking the noise program.
double improvedNoise(double x, double y, double z);
