#version 110
varying vec3 colour;

void main() { gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a); }
