#include "StandInModel.h"

#include <FL/glut.H>

#include "DrawState.h"

StandInModel::StandInModel()
    : Model("Scene"),
      color("Diffuse Color", 0.8f, 0.5f, 0.2f),
      size("Size", 0.5f, 4, 2, 0.1f),
      showFloor("Show Floor", true),
      shape("Shape:", "Teapot|Sphere|Cube", 0) {
  properties.add(&color).add(&size).add(&showFloor).add(&shape);
}

void StandInModel::draw() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const float position[4] = {5, 10, 10, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);

  setAmbientColor(0.1f, 0.1f, 0.1f);
  setDiffuseColor(color.getRed(), color.getGreen(), color.getBlue());
  setSpecularColor(1, 1, 1);
  setEmissiveColor(0, 0, 0);
  setShininess(32);
  applyDrawMode();

  glPushMatrix();
  glRotatef(angle, 0, 1, 0);
  float s = size.getValue();
  switch (shape.getValue()) {
    case 0:
      glutSolidTeapot(s);
      break;
    case 1:
      glutSolidSphere(s, 32, 32);
      break;
    case 2:
      glutSolidCube(s * 1.5f);
      break;
    default:
      break;
  }
  glPopMatrix();

  if (showFloor.getValue()) {
    setDiffuseColor(0.6f, 0.6f, 0.6f);
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    glVertex3f(-10, -2, 10);
    glVertex3f(10, -2, 10);
    glVertex3f(10, -2, -10);
    glVertex3f(-10, -2, -10);
    glEnd();
  }
}

void StandInModel::tick() {
  angle += 5;
  if (angle >= 360) angle -= 360;
}
