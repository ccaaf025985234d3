/*
 * Draws the light as a directional one: its position goes to OpenGL with w = 0.
 */
#include "DirectionalLight.h"

void DirectionalLight::draw() { drawLight(true); }
