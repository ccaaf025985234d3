#version 110
// Cook-Torrance shading, vertex stage: eye-space position and normal for the
// per-pixel microfacet lighting.
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  gl_Position = ftransform();
}
