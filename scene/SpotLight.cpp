/*
 * Builds a spot light's controls, and each frame sends its attenuation, cone direction, spot
 * exponent and cutoff to its OpenGL light before drawing it.
 */
#include "SpotLight.h"

#include <GL/gl.h>

// The three attenuation controls run 0..1 in steps of 0.05 and start at the caller's values; the
// direction, cutoff and falloff start from fixed values.
SpotLight::SpotLight(const char* name, unsigned lightEnum, float x, float y, float z,
                     float diffuseR, float diffuseG, float diffuseB, float specularR,
                     float specularG, float specularB, float ambientR, float ambientG,
                     float ambientB, float quadratic, float linear, float constant)
    : Light(name, lightEnum, x, y, z, diffuseR, diffuseG, diffuseB, specularR, specularG, specularB,
            ambientR, ambientG, ambientB),
      quadraticAttenuation("Quadratic Attenuation ^ 5", 0, 1, quadratic, 0.05f),
      linearAttenuation("Linear Attenuation ^ 5", 0, 1, linear, 0.05f),
      constantAttenuation("Constant Attenuation ^ 5", 0, 1, constant, 0.05f),
      spotX("Spotlight X", -10, 10, 0, 0.1f),
      spotY("Spotlight Y", -10, 10, 1, 0.1f),
      spotZ("Spotlight Z", -10, 10, 0.5f, 0.1f),
      cutoff("Cutoff", 0, 90, 30, 0.1f),
      angularFalloff("Angular Falloff", 0, 10, 1, 0.1f) {
  // Registered in this order, which is the order the light's controls are listed in its property
  // group.
  properties.add(&quadraticAttenuation).add(&linearAttenuation).add(&constantAttenuation);
  properties.add(&spotX).add(&spotY).add(&spotZ).add(&cutoff).add(&angularFalloff);
}

void SpotLight::draw() {
  // Sent also while the light is off, like the attenuation.
  sendAttenuation(quadraticAttenuation.getValue(), linearAttenuation.getValue(),
                  constantAttenuation.getValue());
  const float direction[3] = {spotX.getValue(), spotY.getValue(), spotZ.getValue()};
  // OpenGL transforms the spot direction by the modelview in effect at this call, so the caller's
  // matrix decides whether the cone follows the camera or the world.
  glLightfv(lightEnum, GL_SPOT_DIRECTION, direction);
  // The falloff control's 0..10 range stays inside what OpenGL accepts for the spot exponent.
  glLightf(lightEnum, GL_SPOT_EXPONENT, angularFalloff.getValue());
  glLightf(lightEnum, GL_SPOT_CUTOFF, cutoff.getValue());
  drawLight(false);
}
