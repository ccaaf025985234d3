#version 110
// Per-pixel Blinn-Phong with a texture, vertex stage: eye-space position and
// normal for the lighting, texture coordinate set 0 for the checkers.
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_Position = ftransform();
}
