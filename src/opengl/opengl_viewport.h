#pragma once
// The viewport of an OpenGL device or render buffer: layout, visible
// rectangle and pixel rectangle, and the projections effects draw with.
//
// Owned by its device or buffer (created by the owner, destroyed with
// release()). Conversions are plain arithmetic; set_perspective, set_ortho,
// set_ortho_pixel and apply issue GL calls and need the owner's context
// current. No operation fails: degenerate sizes give zero conversion factors
// and an empty scissor box.
#include <cstdint>

#include "composition/tiva_system/graphics_viewport.h"

namespace TivaSystem {

class OpenGLViewportC : public GraphicsViewportI {
public:
  OpenGLViewportC() = default;

  Edit::DataBlockI* create() override { return new OpenGLViewportC; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSVIEWPORT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_OPENGL_VIEWPORT; }
  const char* get_class_name() override { return "OpenGL Viewport"; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }

  // A box of zero width (or a pixel size of 1 or less) leaves the projection
  // as it was and only scissors to the box.
  void set_perspective(const TivaTypes::BBox2C& box, float fov, float aspect, float znear, float zfar) override;
  // A box of zero width or height leaves the projection as it was and only
  // scissors to the box.
  void set_ortho(const TivaTypes::BBox2C& box, float left, float right, float top, float bottom, float znear,
                 float zfar) override;
  void set_ortho_pixel(const TivaTypes::BBox2C& box, float znear, float zfar) override;
  TivaTypes::Vector2C client_to_layout(const TivaTypes::Vector2C& point) override;
  TivaTypes::Vector2C layout_to_client(const TivaTypes::Vector2C& point) override;
  TivaTypes::Vector2C delta_client_to_layout(const TivaTypes::Vector2C& size) override;
  TivaTypes::Vector2C delta_layout_to_client(const TivaTypes::Vector2C& size) override;
  const TivaTypes::BBox2C& get_viewport() override { return visible_; }
  const TivaTypes::BBox2C& get_layout() override { return layout_; }
  std::int32_t get_width() override { return width_; }
  std::int32_t get_height() override { return height_; }
  float get_pixel_aspect() override { return pixel_aspect_; }
  void set_pixel_aspect(float aspect) override { pixel_aspect_ = aspect; }
  void set_dimension(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void set_viewport(const TivaTypes::BBox2C& box) override;
  void set_layout(const TivaTypes::BBox2C& box) override;
  void apply() override;

  // What the last projection call stored, for callers that inspect it.
  enum ProjectionE : std::int32_t { PROJECTION_ORTHO = 0, PROJECTION_PERSPECTIVE = 1, PROJECTION_PIXEL = 2 };
  struct VolumeS {
    double left = -1, right = 1, bottom = -1, top = 1, znear = -1, zfar = 1;
  };
  struct ScissorS {
    std::int32_t x = 0, y = 0, width = 1, height = 1;
  };
  std::int32_t get_projection_kind() const { return projection_; }
  const VolumeS& get_volume() const { return volume_; }
  const ScissorS& get_scissor() const { return scissor_; }
  // The scissor box `box` maps to, without touching GL.
  ScissorS compute_scissor(const TivaTypes::BBox2C& box);

private:
  void recompute_factors();
  void scissor_to(const TivaTypes::BBox2C& box);
  void load_projection();

  TivaTypes::BBox2C visible_;
  TivaTypes::BBox2C layout_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
  double units_per_pixel_x_ = 0;
  double units_per_pixel_y_ = 0;
  double pixels_per_unit_x_ = 0;
  double pixels_per_unit_y_ = 0;
  float pixel_aspect_ = 1.0f;
  std::int32_t projection_ = PROJECTION_ORTHO;
  ScissorS scissor_;
  VolumeS volume_;
};

}  // namespace TivaSystem
