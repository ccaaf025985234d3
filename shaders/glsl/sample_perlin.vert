#version 120
// Perlin noise, vertex stage: eye-space position and normal for the lighting,
// and the object-space position the noise is evaluated at, so the pattern is
// painted onto the shape rather than onto the screen.
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectPosition;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  objectPosition = gl_Vertex.xyz / gl_Vertex.w;
  gl_Position = ftransform();
}
