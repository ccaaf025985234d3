#version 110
// Per-pixel Blinn-Phong, vertex stage: hands the fragment stage the eye-space
// position and normal, so that lighting is evaluated at every pixel rather
// than interpolated from the corners as the fixed-function pipeline does.
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  gl_Position = ftransform();
}
