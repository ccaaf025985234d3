#version 110
// Ashikhmin-Shirley anisotropic shading, vertex stage: eye-space position and normal, and the
// object-space normal from which the fragment stage builds the direction of
// the brushing at every pixel.
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectNormal;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  objectNormal = gl_Normal;
  gl_Position = ftransform();
}
