/*
 * Extends Light with three attenuation controls, and each frame sends their fifth powers to OpenGL
 * before drawing the light as a positional one (w = 1).
 */
#include "PointLight.h"

PointLight::PointLight(const char* name, unsigned lightEnum, float x, float y, float z,
                       float diffuseR, float diffuseG, float diffuseB, float specularR,
                       float specularG, float specularB, float ambientR, float ambientG,
                       float ambientB, float quadratic, float linear, float constant)
    : Light(name, lightEnum, x, y, z, diffuseR, diffuseG, diffuseB, specularR, specularG, specularB,
            ambientR, ambientG, ambientB),
      quadraticAttenuation("Quadratic Attenuation ^ 5", 0, 1, quadratic, 0.05f),
      linearAttenuation("Linear Attenuation ^ 5", 0, 1, linear, 0.05f),
      constantAttenuation("Constant Attenuation ^ 5", 0, 1, constant, 0.05f) {
  // Added after Light's own controls, so the panel lists them after the position.
  properties.add(&quadraticAttenuation).add(&linearAttenuation).add(&constantAttenuation);
}

void PointLight::draw() {
  // Sent even while the light is off. A control at 0.4 gives 0.4^5 ≈ 0.01.
  sendAttenuation(quadraticAttenuation.getValue(), linearAttenuation.getValue(),
                  constantAttenuation.getValue());
  drawLight(false);
}
