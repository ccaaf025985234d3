#version 110
// Ashikhmin-Shirley anisotropic shading, vertex stage: eye-space position, normal and
// the tangent along which the surface is brushed.
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;

void main() {
  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
  eyeNormal = gl_NormalMatrix * gl_Normal;
  // The scene sends no tangents. The surface is taken as brushed around the
  // object's z axis, which is the pole axis of the scene's sphere and the axis
  // of its torus; at the poles, where that direction vanishes, any direction
  // across the normal will do.
  vec3 t = cross(vec3(0.0, 0.0, 1.0), gl_Normal);
  if (dot(t, t) < 1.0e-8) t = vec3(1.0, 0.0, 0.0);
  eyeTangent = vec3(gl_ModelViewMatrix * vec4(t, 0.0));
  gl_Position = ftransform();
}
