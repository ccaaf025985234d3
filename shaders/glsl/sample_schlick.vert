#version 110
// Schlick Fresnel shading, vertex stage: eye-space position and normal for
// the per-pixel lighting.
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  gl_Position = ftransform();
}
