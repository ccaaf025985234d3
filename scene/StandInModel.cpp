#include "StandInModel.h"

#include <GL/gl.h>

#include "DrawState.h"
#include "Primitives.h"

StandInModel::StandInModel()
    : Model("Scene"),
      pointLight("Point Light", GL_LIGHT1, -5, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f, 0.1f,
                 0.4f, 0.7f, 0),
      directionalLight("Directional Light", GL_LIGHT0, 5, 5, 5, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.1f,
                       0.1f, 0.1f),
      spotLight("Spot Light", GL_LIGHT2, 0, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f, 0.1f,
                0.4f, 0.7f, 0),
      color("Diffuse Color", 1, 0.7f, 0.4f),
      size("Size", 0.5f, 2, 1, 0.1f),
      showFloor("Show Floor", true),
      shape("Shape:", "Cylinder and Sphere|Cylinder|Sphere", 0) {
  // Each light's whole group is added rather than its single controls, so the lights appear as
  // nested groups in the tree.
  properties.add(pointLight.getProperties())
      .add(directionalLight.getProperties())
      .add(spotLight.getProperties());
  properties.add(&color).add(&size).add(&showFloor).add(&shape);
}

void StandInModel::draw() {
  // Lights first, under the camera's transform only, so they stay put in
  // the world while the shapes turn.
  pointLight.draw();
  directionalLight.draw();
  spotLight.draw();

  // Only the diffuse colour is a control; ambient, specular, emission and shininess are fixed for
  // every frame.
  setAmbientColor(0.1f, 0.07f, 0.04f);
  setDiffuseColor(color.getRed(), color.getGreen(), color.getBlue());
  setSpecularColor(1, 1, 1);
  setEmissiveColor(0.01f, 0.01f, 0.01f);
  setShininess(33);

  // The turn and the size apply to the shapes alone: the floor is drawn after the matching pop, so
  // it neither turns nor scales.
  glPushMatrix();
  glRotatef(angle, 0, 1, 0);
  float s = size.getValue();
  glScalef(s, s, s);
  int choice = shape.getValue();
  // Choice 0 draws both shapes, 1 only the frustum and 2 only the sphere.
  if (choice == 0 || choice == 1) {
    // A frustum widening downwards from radius 1 to 1.8, beside the sphere
    // when both are shown.
    glPushMatrix();
    if (choice == 0) glTranslatef(-3.2f, 0, 0);
    glRotatef(90, 1, 0, 0);
    drawCylinder(1.8, 1.0, 1.8);
    glPopMatrix();
  }
  if (choice == 0 || choice == 2) {
    glPushMatrix();
    glRotatef(-90, 1, 0, 0);
    drawSphere(1.2);
    glPopMatrix();
  }
  glPopMatrix();

  // A 20 × 20 quad at y = -2 with an upward normal, in a neutral grey that replaces the shape's
  // diffuse colour.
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
  // Five degrees per tick, kept in [0, 360): 355 becomes 360 and then 0.
  angle += 5;
  if (angle >= 360) angle -= 360;
}
