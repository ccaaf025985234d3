#version 110
// Cut-out, vertex stage: eye-space position and normal for the lighting, and
// the object-space position, in which the hole pattern is fixed so the holes
// stay put on the shape as it turns.
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectPosition;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  objectPosition = gl_Vertex.xyz / gl_Vertex.w;
  gl_Position = ftransform();
}
