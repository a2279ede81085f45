// Draws every picture of the sample production: title cards from a small
// built-in block font, textures (plasma, sunset, checker, rings, stars, a
// flare), grey masks, and the seven frames of the endless zoom.
//
//   make_pictures OUTPUT_DIRECTORY
//
// Everything is computed from formulas and a fixed-seed generator, so two
// runs write identical files. The zoom sequence is written as the picture
// importer's stored chunks (one importer holding seven PNG frames), which is
// how a description brings a multi-frame picture into a document.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/save.h"
#include "plugins/png/png_encoder.h"

namespace {

constexpr float PI = 3.14159265f;

struct RGBA {
  float r = 0, g = 0, b = 0, a = 0;
};

RGBA rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
float mix(float a, float b, float t) { return a + (b - a) * t; }
RGBA mix(const RGBA& a, const RGBA& b, float t) {
  return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
float smoothstep(float e0, float e1, float x) {
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
// A cosine palette: smooth, endlessly cycling colours from one phase value.
RGBA palette(float t, std::array<float, 3> phase) {
  return rgb(0.5f + 0.5f * std::cos(2 * PI * (t + phase[0])), 0.5f + 0.5f * std::cos(2 * PI * (t + phase[1])),
             0.5f + 0.5f * std::cos(2 * PI * (t + phase[2])));
}

// A picture in floats, top row first; written as grey, RGB or RGBA.
class Picture {
public:
  Picture(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h) {}
  int width() const { return w_; }
  int height() const { return h_; }
  RGBA& at(int x, int y) { return px_[static_cast<std::size_t>(y) * w_ + x]; }
  const RGBA& at(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }
  // Porter-Duff "over" of a colour with its own alpha.
  void over(int x, int y, const RGBA& c) {
    RGBA& d = at(x, y);
    const float a = c.a + d.a * (1 - c.a);
    if (a <= 0) {
      d = {};
      return;
    }
    d.r = (c.r * c.a + d.r * d.a * (1 - c.a)) / a;
    d.g = (c.g * c.a + d.g * d.a * (1 - c.a)) / a;
    d.b = (c.b * c.a + d.b * d.a * (1 - c.a)) / a;
    d.a = a;
  }
  // channels 1 stores the red channel as grey.
  std::vector<std::uint8_t> bytes(int channels) const {
    std::vector<std::uint8_t> out;
    out.reserve(px_.size() * channels);
    auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); };
    for (const RGBA& p : px_) {
      out.push_back(q(p.r));
      if (channels >= 3) {
        out.push_back(q(p.g));
        out.push_back(q(p.b));
      }
      if (channels == 4) out.push_back(q(p.a));
    }
    return out;
  }

private:
  int w_, h_;
  std::vector<RGBA> px_;
};

// A coverage map (0..1) the title cards are drawn from.
using Mask = std::vector<float>;

// --- block font -------------------------------------------------------------

struct Glyph {
  char c;
  const char* rows[7];
};

constexpr Glyph FONT[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'*', {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
};

const Glyph* glyph(char c) {
  for (const Glyph& g : FONT)
    if (g.c == c) return &g;
  return nullptr;  // a space, or a character the font lacks
}

bool filled(const Glyph& g, int col, int row) {
  return col >= 0 && col < 5 && row >= 0 && row < 7 && g.rows[row][col] == '#';
}

// Width of a text in font cells: five per glyph and one between glyphs.
int text_cells(std::string_view text) { return text.empty() ? 0 : static_cast<int>(text.size()) * 6 - 1; }

// Adds the text's coverage to the mask: cells of `cell` pixels with a slight
// bevel (cut corners), supersampled 4 x 4 for smooth edges. (x0, y0) is the
// top-left corner in pixels.
void draw_text(Mask& mask, int w, int h, std::string_view text, float x0, float y0, float cell) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = glyph(text[i]);
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        if (g->rows[row][col] != '#') continue;
        const float cx = x0 + (static_cast<float>(i) * 6 + col) * cell;
        const float cy = y0 + row * cell;
        for (int y = static_cast<int>(cy); y <= static_cast<int>(cy + cell) && y < h; ++y)
          for (int x = static_cast<int>(cx); x <= static_cast<int>(cx + cell) && x < w; ++x) {
            if (x < 0 || y < 0) continue;
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
              for (int sx = 0; sx < 4; ++sx) {
                const float u = (x + (sx + 0.5f) / 4 - cx) / cell;
                const float v = (y + (sy + 0.5f) / 4 - cy) / cell;
                if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
                // Round off the letter's outer corners only: a corner is cut
                // when neither cell next to it on that side is filled.
                const int sxn = u < 0.5f ? -1 : 1, syn = v < 0.5f ? -1 : 1;
                const float du = std::min(u, 1 - u), dv = std::min(v, 1 - v);
                if (du + dv < 0.3f && !filled(*g, col + sxn, row) && !filled(*g, col, row + syn)) continue;
                ++hits;
              }
            float& m = mask[static_cast<std::size_t>(y) * w + x];
            m = std::min(1.0f, m + hits / 16.0f);
          }
      }
  }
}

// Grey-scale dilation by a disc: the outline around the letters.
Mask dilate(const Mask& in, int w, int h, int radius) {
  Mask out(in.size(), 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float m = 0;
      for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
          if (dx * dx + dy * dy > radius * radius) continue;
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          m = std::max(m, in[static_cast<std::size_t>(sy) * w + sx]);
        }
      out[static_cast<std::size_t>(y) * w + x] = m;
    }
  return out;
}

// Three box passes approximate a Gaussian: the glow behind the letters.
Mask blur(Mask m, int w, int h, int radius) {
  Mask tmp(m.size());
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float s = 0;
        for (int d = -radius; d <= radius; ++d) s += m[static_cast<std::size_t>(y) * w + std::clamp(x + d, 0, w - 1)];
        tmp[static_cast<std::size_t>(y) * w + x] = s / (2 * radius + 1);
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float s = 0;
        for (int d = -radius; d <= radius; ++d) s += tmp[static_cast<std::size_t>(std::clamp(y + d, 0, h - 1)) * w + x];
        m[static_cast<std::size_t>(y) * w + x] = s / (2 * radius + 1);
      }
  }
  return m;
}

struct CardStyle {
  RGBA top, middle, bottom;  // the metallic fill from the top of a line to its bottom
  RGBA outline, glow;
  int outline_px = 3;
  int glow_px = 8;
};

// A transparent title card: lines of text centred, each as large as the
// width allows (at most `max_cell` pixels per font cell), with a glow,
// a dark outline and a metallic gradient.
Picture text_card(int w, int h, const std::vector<std::string>& lines, float max_cell, const CardStyle& style) {
  Mask mask(static_cast<std::size_t>(w) * h, 0.0f);
  std::vector<std::pair<float, float>> line_span;  // top and height of each line, for the fill gradient
  const float margin = static_cast<float>(style.glow_px + style.outline_px + 4);
  std::vector<float> cells;
  float total = 0;
  for (const std::string& line : lines) {
    const float cell = std::min(max_cell, (w - 2 * margin) / static_cast<float>(text_cells(line)));
    cells.push_back(cell);
    total += cell * 7;
  }
  const float gap = lines.size() > 1 ? (h - 2 * margin - total) / static_cast<float>(lines.size() - 1) : 0.0f;
  float y = lines.size() > 1 ? margin : (h - total) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float cell = cells[i];
    const float x = (w - text_cells(lines[i]) * cell) / 2;
    draw_text(mask, w, h, lines[i], x, y, cell);
    line_span.emplace_back(y, cell * 7);
    y += cell * 7 + std::min(gap, cell * 3);
  }
  const Mask outline = dilate(mask, w, h, style.outline_px);
  const Mask glow = blur(dilate(mask, w, h, style.outline_px + 1), w, h, style.glow_px / 2);
  Picture pic(w, h);
  for (int py = 0; py < h; ++py) {
    // Where in its line this row is, for the metallic gradient.
    float t = 0.5f;
    for (const auto& [top, height] : line_span)
      if (py >= top - style.outline_px && py <= top + height + style.outline_px) t = clamp01((py - top) / height);
    const RGBA fill = t < 0.5f ? mix(style.top, style.middle, smoothstep(0.0f, 0.5f, t))
                               : mix(style.middle, style.bottom, smoothstep(0.5f, 1.0f, t));
    for (int px = 0; px < w; ++px) {
      const std::size_t i = static_cast<std::size_t>(py) * w + px;
      RGBA g = style.glow;
      g.a *= clamp01(glow[i] * 1.6f);
      pic.over(px, py, g);
      RGBA o = style.outline;
      o.a *= outline[i];
      pic.over(px, py, o);
      RGBA f = fill;
      // A thin highlight line across the middle of each letter row.
      if (std::fabs(t - 0.48f) < 0.03f) f = mix(f, rgb(1, 1, 1), 0.6f);
      f.a = mask[i];
      pic.over(px, py, f);
    }
  }
  return pic;
}

// --- textures ------------------------------------------------------------------

// A small fixed-seed generator: the pictures must not change between runs.
class Random {
public:
  explicit Random(std::uint32_t seed) : s_(seed) {}
  float next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<float>(s_ & 0xFFFFFF) / static_cast<float>(0x1000000);
  }

private:
  std::uint32_t s_;
};

// Every texture is tileable where it is used with repeat wrapping: the
// formulas use whole periods across the picture.
Picture plasma(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = 2 * PI * x / n, v = 2 * PI * y / n;
      const float s = std::sin(u * 2 + std::sin(v) * 1.5f) + std::sin(v * 3 + std::cos(u * 2)) +
                      std::sin((u + v) * 1.0f) + std::cos(std::sin(u) * 2 + std::sin(v * 2) * 2);
      p.at(x, y) = palette(s * 0.18f, {0.0f, 0.33f, 0.67f});
    }
  return p;
}

Picture sunset(int w, int h) {
  Picture p(w, h);
  const float horizon = 0.62f;  // from the top
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      RGBA c;
      if (v < horizon) {
        const float t = v / horizon;
        c = t < 0.6f ? mix(rgb(0.05f, 0.02f, 0.15f), rgb(0.45f, 0.08f, 0.45f), t / 0.6f)
                     : mix(rgb(0.45f, 0.08f, 0.45f), rgb(1.0f, 0.45f, 0.25f), (t - 0.6f) / 0.4f);
        // The sun, cut by widening gaps towards the horizon.
        const float dx = (u - 0.5f) * w / h, dy = v - (horizon - 0.16f);
        const float r = std::sqrt(dx * dx + dy * dy);
        const float band = std::fmod(v * 40.0f, 1.0f);
        const bool gap = dy > 0 && band < dy * 6.0f;
        if (r < 0.2f && !gap) c = mix(rgb(1.0f, 0.95f, 0.4f), rgb(1.0f, 0.3f, 0.45f), clamp01(dy / 0.2f + 0.5f));
        c = mix(c, rgb(1.0f, 0.6f, 0.4f), 0.35f * std::exp(-r * 6.0f));
      } else {
        // A neon grid on the ground, in perspective.
        const float d = (v - horizon) / (1 - horizon);
        const float z = 1.0f / (d + 0.05f);
        const float gx = std::fabs(std::fmod((u - 0.5f) * z * 6.0f + 100.0f, 1.0f) - 0.5f);
        const float gz = std::fabs(std::fmod(z * 1.5f, 1.0f) - 0.5f);
        const float line = std::max(smoothstep(0.42f, 0.5f, gx), smoothstep(0.40f, 0.5f, gz) * clamp01(d * 3));
        c = mix(rgb(0.08f, 0.0f, 0.12f), rgb(1.0f, 0.2f, 0.8f), line);
        c = mix(c, rgb(0.6f, 0.2f, 0.5f), std::exp(-d * 12.0f) * 0.6f);
      }
      p.at(x, y) = c;
    }
  return p;
}

Picture checker(int n, int squares) {
  Picture p(n, n);
  const int size = n / squares;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool odd = ((x / size) + (y / size)) % 2 != 0;
      // A bevel on each square: lighter top-left edges, darker bottom-right.
      const float fx = static_cast<float>(x % size) / size, fy = static_cast<float>(y % size) / size;
      const float edge = std::min(std::min(fx, fy), std::min(1 - fx, 1 - fy));
      const float shade = edge < 0.08f ? (fx + fy < 1.0f ? 1.25f : 0.7f) : 1.0f;
      const RGBA base = odd ? rgb(0.95f, 0.85f, 1.0f) : rgb(0.25f, 0.3f, 0.75f);
      p.at(x, y) = rgb(base.r * shade, base.g * shade, base.b * shade);
    }
  return p;
}

Picture rings(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
      const float r = std::sqrt(dx * dx + dy * dy) * 2;
      const float ring = std::pow(0.5f + 0.5f * std::cos(r * 9 * 2 * PI), 6.0f);
      const float fade = smoothstep(1.0f, 0.85f, r) * smoothstep(0.0f, 0.15f, r);
      RGBA c = palette(r * 0.8f, {0.55f, 0.75f, 0.95f});
      c.a = ring * fade;
      p.at(x, y) = c;
    }
  return p;
}

Picture stars(int n, Random& random) {
  Picture p(n, n);
  for (int i = 0; i < 220; ++i) {
    const float sx = random.next() * n, sy = random.next() * n;
    const float size = 0.6f + random.next() * random.next() * 2.2f;
    const float bright = 0.4f + random.next() * 0.6f;
    const RGBA tint = mix(rgb(0.7f, 0.8f, 1.0f), rgb(1.0f, 0.9f, 0.7f), random.next());
    const int reach = static_cast<int>(size * 3) + 1;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        // Wrap, so the field tiles.
        const int x = (static_cast<int>(sx) + dx + n) % n, y = (static_cast<int>(sy) + dy + n) % n;
        const float d2 = (dx * dx + dy * dy) / (size * size);
        RGBA c = tint;
        c.a = bright * std::exp(-d2 * 1.5f);
        p.over(x, y, c);
      }
  }
  return p;
}

Picture flare(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float core = std::exp(-r * r * 40.0f);
      const float halo = std::exp(-r * 4.0f) * 0.5f;
      const float rays = (std::exp(-std::fabs(dx) * 60.0f) + std::exp(-std::fabs(dy) * 60.0f)) * (1 - r) * 0.8f;
      const float diag = std::exp(-std::fabs(dx - dy) * 40.0f) + std::exp(-std::fabs(dx + dy) * 40.0f);
      const float i = clamp01(core + halo + std::max(0.0f, rays) + diag * std::max(0.0f, 0.5f - r) * 0.6f);
      RGBA c = mix(rgb(0.5f, 0.7f, 1.0f), rgb(1.0f, 1.0f, 1.0f), clamp01(core * 2));
      c.a = i * smoothstep(1.0f, 0.8f, r);
      p.at(x, y) = c;
    }
  return p;
}

// A soft white light on black, for the 3D part's light glows and particles:
// they are drawn adding colour and ignore alpha, so the picture itself fades
// to black.
Picture glow(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float i = clamp01(std::exp(-r * r * 30.0f) + std::exp(-r * 5.0f) * 0.45f) * smoothstep(1.0f, 0.7f, r);
      p.at(x, y) = rgb(i, i, i);
    }
  return p;
}

// Grey pictures: loaded as one-channel (alpha) images, so grey is opacity.
Picture spotlight(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
      const float v = smoothstep(0.48f, 0.3f, std::sqrt(dx * dx + dy * dy));
      p.at(x, y) = rgb(v, v, v);
    }
  return p;
}

Picture blinds(int n, int bars) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float band = std::fmod((x + y * 0.5f) / n * bars, 1.0f);
      const float v = smoothstep(0.25f, 0.35f, band) * smoothstep(0.95f, 0.85f, band);
      p.at(x, y) = rgb(v, v, v);
    }
  return p;
}

Picture vignette(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
      const float v = smoothstep(0.55f, 1.45f, std::sqrt(dx * dx + dy * dy)) * 0.9f;
      p.at(x, y) = rgb(v, v, v);
    }
  return p;
}

// Frame k of the endless zoom shows the pattern at magnification 2^k. The
// pattern repeats itself every seven halvings of the radius, so frame k's
// centre half is exactly frame k + 1, and frame 6's centre half is frame 0:
// the zoom never ends.
Picture zoom_frame(int n, int k) {
  Picture p(n, n);
  constexpr int FRAMES = 7;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      RGBA sum;
      // 2 x 2 supersampling: the rings get dense towards the centre.
      for (int s = 0; s < 4; ++s) {
        const float dx = (x + 0.25f + 0.5f * (s % 2)) / n - 0.5f, dy = (y + 0.25f + 0.5f * (s / 2)) / n - 0.5f;
        const float r = std::max(1e-6f, std::sqrt(dx * dx + dy * dy)) / std::pow(2.0f, static_cast<float>(k));
        const float octave = std::log2(r) + 1.0f;  // 0 at the picture's edge when k = 0
        const float a = std::atan2(dy, dx);
        const float phase = octave / FRAMES;
        // Spiral arms: whole turns per octave, so each halving lines up.
        const float arms = smoothstep(-0.4f, 0.4f, std::cos(a * 6 + octave * 2 * PI));
        const float ring = smoothstep(0.2f, 0.9f, std::cos(octave * 2 * PI * 2));
        RGBA c = palette(phase, {0.0f, 0.25f, 0.5f});
        const float light = 0.25f + 0.75f * (arms * 0.7f + ring * 0.3f);
        c = rgb(c.r * light, c.g * light, c.b * light);
        sum.r += c.r / 4;
        sum.g += c.g / 4;
        sum.b += c.b / 4;
      }
      sum.a = 1;
      p.at(x, y) = sum;
    }
  return p;
}

// --- output ------------------------------------------------------------------

bool failed = false;

std::vector<std::uint8_t> encode(const Picture& pic, int channels) {
  const std::vector<std::uint8_t> pixels = pic.bytes(channels);
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = pic.width();
  source.height = pic.height();
  source.channels = channels;
  source.pixels = pixels;
  PNGPlugin::PNGEncoderC::ResultS result = PNGPlugin::PNGEncoderC::encode(source);
  if (!result.ok) {
    std::fprintf(stderr, "make_pictures: %s\n", result.error.c_str());
    failed = true;
  }
  return result.bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "make_pictures: cannot write %s\n", path.string().c_str());
    failed = true;
  }
  if (f && std::fclose(f) != 0) failed = true;
}

void write_png(const std::filesystem::path& dir, const char* name, const Picture& pic, int channels) {
  write_file(dir / name, encode(pic, channels));
}

// The picture importer's stored form: its file name, then the frames as
// PNG files (chunk 0x4000: count, then size and bytes per frame).
void write_sequence(const std::filesystem::path& dir, const char* name, const std::vector<Picture>& frames) {
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  save.begin_chunk(0x1000, 1);
  save.write_name(name);
  save.end_chunk();
  save.begin_chunk(0x4000, 1);
  save.write_value(static_cast<std::uint32_t>(frames.size()));
  for (const Picture& frame : frames) {
    const std::vector<std::uint8_t> png = encode(frame, 3);
    save.write_value(static_cast<std::uint32_t>(png.size()));
    save.write(png.data(), static_cast<std::uint32_t>(png.size()));
  }
  save.end_chunk();
  write_file(dir / (std::string(name) + ".chunks"), save.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures OUTPUT_DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_pictures: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }

  CardStyle chrome{rgb(0.75f, 0.95f, 1.0f),
                   rgb(0.2f, 0.35f, 0.8f),
                   rgb(1.0f, 0.6f, 0.9f),
                   rgb(0.02f, 0.0f, 0.08f),
                   rgb(0.3f, 0.6f, 1.0f, 0.85f),
                   3,
                   10};
  CardStyle gold{rgb(1.0f, 0.95f, 0.6f),
                 rgb(0.85f, 0.45f, 0.1f),
                 rgb(1.0f, 0.85f, 0.4f),
                 rgb(0.1f, 0.02f, 0.0f),
                 rgb(1.0f, 0.35f, 0.1f, 0.7f),
                 2,
                 6};
  CardStyle neon{rgb(1.0f, 1.0f, 1.0f),
                 rgb(1.0f, 0.5f, 0.95f),
                 rgb(0.6f, 0.9f, 1.0f),
                 rgb(0.1f, 0.0f, 0.15f),
                 rgb(1.0f, 0.2f, 0.8f, 0.8f),
                 2,
                 6};

  write_png(dir, "title.png", text_card(512, 128, {"KELVANTO"}, 14, chrome), 4);
  write_png(dir, "subtitle.png", text_card(512, 48, {"A SAMPLE PRODUCTION"}, 5, gold), 4);
  write_png(dir, "credits.png",
            text_card(512, 256, {"CODE  KELVANTO", "MUSIC  SOX", "PIXELS  C++", "MADE ON LINUX"}, 7, neon), 4);
  write_png(dir, "end.png", text_card(512, 160, {"THE END", "THANKS FOR WATCHING"}, 12, chrome), 4);
  {
    // The scroller: opaque dark strip, so it can be drawn with Replace.
    Picture strip = text_card(1024, 48,
                              {"*** GREETINGS TO EVERYONE MAKING DEMOS ON LINUX - ALL PIXELS, SHADERS AND SOUNDS "
                               "MADE HERE ***"},
                              5, gold);
    Picture backed(strip.width(), strip.height());
    for (int y = 0; y < strip.height(); ++y)
      for (int x = 0; x < strip.width(); ++x) {
        const float t = static_cast<float>(y) / (strip.height() - 1);
        backed.at(x, y) = rgb(0.05f, 0.02f + 0.05f * t, 0.12f + 0.1f * std::sin(t * PI), 1.0f);
        backed.over(x, y, strip.at(x, y));
      }
    write_png(dir, "scroller.png", backed, 4);
  }

  Random random(0x6b656c76u);
  write_png(dir, "plasma.png", plasma(256), 3);
  write_png(dir, "sunset.png", sunset(512, 256), 3);
  write_png(dir, "checker.png", checker(256, 8), 3);
  write_png(dir, "rings.png", rings(256), 4);
  write_png(dir, "stars.png", stars(256, random), 4);
  write_png(dir, "flare.png", flare(128), 4);
  write_png(dir, "glow.png", glow(64), 3);
  write_png(dir, "spotlight.png", spotlight(256), 1);
  write_png(dir, "blinds.png", blinds(256, 8), 1);
  write_png(dir, "vignette.png", vignette(256), 1);

  std::vector<Picture> zoom;
  for (int k = 0; k < 7; ++k) zoom.push_back(zoom_frame(256, k));
  write_sequence(dir, "zoom", zoom);

  return failed ? 1 : 0;
}
