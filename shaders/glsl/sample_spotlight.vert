#version 110
// Spot light shading, vertex stage: eye-space position and normal, so the
// cone edge is found per pixel instead of between the corners of a triangle.
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  gl_Position = ftransform();
}
