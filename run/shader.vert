#version 110
// Your vertex shader. It runs once per corner of every triangle.
//
// The lighting itself happens per pixel in shader.frag; here we only move the
// corner into eye space (the camera at the origin looking down -z), where
// OpenGL keeps the light positions too, and pass it on. Values written to a
// "varying" reach the fragment shader interpolated across the triangle.
varying vec3 position;  // eye-space position of this point of the surface
varying vec3 normal;    // eye-space surface normal (not unit length after interpolation)

void main() {
  position = vec3(gl_ModelViewMatrix * gl_Vertex);
  normal = gl_NormalMatrix * gl_Normal;
  gl_TexCoord[0] = gl_MultiTexCoord0;  // unused below; handy if you add a texture
  gl_Position = ftransform();          // the same screen position the fixed pipeline gives
}
