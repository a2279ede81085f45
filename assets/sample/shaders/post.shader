// Post-process program: everything below it in the layer arrives on
// "tex0". A sine wobble ("wobble"), colour fringes that spread with the
// music ("split"), scanlines ("scan"), a flash on the snare ("flash") and a
// colour grade ("grade": rgb multiplier, alpha = how much of it) turn the
// clean picture into a screen. Defaults are given for every uniform.
#version 120
varying vec2 uv;
void main() {
  uv = gl_MultiTexCoord0.xy;
  gl_Position = ftransform();
}
//SPLIT
#version 120
uniform sampler2D tex0;
uniform float time = 0.0;
uniform float wobble = 0.0;
uniform float split = 1.0;
uniform float scan = 0.6;
uniform float flash = 0.0;
uniform vec4 grade = vec4(1.05, 0.9, 1.15, 0.5);
varying vec2 uv;
void main() {
  vec2 tc = uv;
  tc.x += sin(tc.y * 24.0 + time * 5.0) * wobble * 0.01;
  tc.y += sin(tc.x * 17.0 + time * 3.0) * wobble * 0.006;
  vec2 off = vec2(split * 0.006, 0.0);
  vec3 c = vec3(texture2D(tex0, tc + off).r, texture2D(tex0, tc).g, texture2D(tex0, tc - off).b);
  // Scanlines at a fixed count, so they do not depend on the window size.
  c *= 1.0 - scan * 0.35 * (0.5 + 0.5 * sin(uv.y * 720.0 * 3.1415927));
  c = mix(c, c * grade.rgb, grade.a);
  c += flash * vec3(0.9, 0.85, 1.0);
  gl_FragColor = vec4(c, 1.0);
}
