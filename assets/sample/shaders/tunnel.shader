// Image effect program: a tunnel flown through. The wall is a bevelled
// checker of its own, or the picture on "image" where "image_mix" says so;
// "time" moves the camera along the tunnel, "twist" winds the wall, and
// "glow" brightens the far end (animated with the music). Draw it on a
// square quad (it fills a 16:9 screen at any rotation); the quad's colour
// and opacity tint the result. Defaults are given for every uniform, so the
// program draws something sensible before its parameters are animated.
#version 120
varying vec2 uv;
void main() {
  uv = gl_MultiTexCoord0.xy;
  gl_FrontColor = gl_Color;
  gl_Position = ftransform();
}
//SPLIT
#version 120
uniform sampler2D image;
uniform float image_mix = 0.0;
uniform float time = 0.0;
uniform float twist = 1.0;
uniform float glow = 0.3;
varying vec2 uv;
void main() {
  // The square quad is about 2.08 screen heights tall: y from -1 to 1 is
  // the screen's height.
  vec2 p = (uv * 2.0 - 1.0) * 2.0833;
  float r = length(p);
  float a = atan(p.y, p.x) / 3.1415927;
  float depth = 0.45 / max(r, 0.001);
  vec2 tc = vec2(a * 2.0 + twist * depth * 0.2 + time * 0.1, depth + time);
  vec2 cell = fract(tc * vec2(4.0, 2.0));
  float check = mod(floor(tc.x * 4.0) + floor(tc.y * 2.0), 2.0);
  float bevel = smoothstep(0.0, 0.08, min(min(cell.x, cell.y), min(1.0 - cell.x, 1.0 - cell.y)));
  vec3 own = mix(vec3(0.15, 0.2, 0.6), vec3(0.95, 0.85, 1.0), check) * (0.6 + 0.4 * bevel);
  vec3 wall = mix(own, texture2D(image, tc).rgb, image_mix);
  // Darker far away, plus a hot core.
  float fog = clamp(r * 1.3, 0.0, 1.0);
  vec3 core = vec3(1.0, 0.55, 0.9) * glow * 2.0 * exp(-r * 3.0);
  gl_FragColor = vec4(wall * fog + core, 1.0) * gl_Color;
}
