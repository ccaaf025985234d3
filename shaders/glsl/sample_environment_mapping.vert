#version 110
// Environment mapping, vertex stage: eye-space position and normal, from
// which the fragment stage reflects the view ray per pixel.
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  gl_Position = ftransform();
}
