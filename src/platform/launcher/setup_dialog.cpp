/*
 * Shows a fixed-size SDL window with an OpenGL 2 context and ImGui, lets the viewer choose
 * fullscreen or windowed and a display mode, and reports that choice. DialogWindowC owns
 * everything open() creates, so every return from run() or open() releases it in reverse order
 * through its destructor. run() waits for events and hands them to ImGui, keeping the close, Enter
 * and Escape handling for itself, then builds and draws one frame. The Fullscreen checkbox picks
 * which list the combo shows, and finish() copies the state into the result with the index clamped
 * to that list.
 */
#include "platform/launcher/setup_dialog.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdint>

#include "foundation/gl_object_count.h"

namespace Platform {

namespace {

// The window is exactly the picture area with one bar of controls below it: 512 by 288 + 36 = 324
// pixels.
constexpr int WIDTH = 512;
constexpr int PICTURE_HEIGHT = 288;
constexpr int BAR_HEIGHT = 36;
constexpr int HEIGHT = PICTURE_HEIGHT + BAR_HEIGHT;

// Writes the given text plus SDL's last error message, only when a string was passed, and returns
// false so callers can write `return fail(...)`.
bool fail(std::string* error, const char* what) {
  if (error) *error = std::string(what) + ": " + SDL_GetError();
  return false;
}

// The window, its context and ImGui's state, torn down in reverse whatever
// way the dialog ends.
class DialogWindowC {
public:
  // Each step is undone only if its counterpart in open() succeeded, so a half-finished open() is
  // torn down without calling shutdowns that never ran. The texture goes first, while the context
  // that owns it is still current.
  ~DialogWindowC() {
    if (texture_) {
      glDeleteTextures(1, &texture_);
      Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::TEXTURE);
    }
    if (imgui_gl_) ImGui_ImplOpenGL2_Shutdown();
    if (imgui_sdl_) ImGui_ImplSDL2_Shutdown();
    if (imgui_) ImGui::DestroyContext();
    if (context_) {
      SDL_GL_MakeCurrent(window_, nullptr);
      SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
  }

  bool open(const SetupDialogInputS& input, std::string* error) {
    // These attributes apply to the context created next, so they must come before
    // SDL_GL_CreateContext; the dialog needs no depth or stencil buffer and shares nothing with
    // another context.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // The compatibility profile keeps the fixed-function GL that the OpenGL 2 ImGui backend draws
    // with.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window_ = SDL_CreateWindow(input.title.empty() ? "Kelvanto" : input.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window_) return fail(error, "the setup dialog's window cannot be created");
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return fail(error, "the setup dialog's GL context cannot be created");
    SDL_GL_MakeCurrent(window_, context_);
    // Waiting for vertical sync on each swap keeps the redraws in run() from spinning.
    SDL_GL_SetSwapInterval(1);
    SDL_RaiseWindow(window_);

    IMGUI_CHECKVERSION();
    imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the dialog is remembered on disk
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    imgui_sdl_ = ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    imgui_gl_ = ImGui_ImplOpenGL2_Init();
    // If either backend fails, the dialog ends here; the destructor shuts down whichever backend
    // did start.
    if (!imgui_sdl_ || !imgui_gl_) {
      if (error) *error = "the setup dialog's user interface cannot start";
      return false;
    }
    // The picture is uploaded only when both sizes are positive and the buffer holds at least
    // width × height × 4 bytes; for example, 640×360 needs 921600 bytes. Otherwise texture_ stays
    // 0 and draw_picture shows the title.
    if (!input.picture_rgba.empty() && input.picture_width > 0 && input.picture_height > 0 &&
        input.picture_rgba.size() >= std::size_t(input.picture_width) * std::size_t(input.picture_height) * 4u) {
      glGenTextures(1, &texture_);
      Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::TEXTURE);
      glBindTexture(GL_TEXTURE_2D, texture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, input.picture_width, input.picture_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   input.picture_rgba.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    return true;
  }

  SDL_Window* window() const { return window_; }
  GLuint texture() const { return texture_; }

private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  bool imgui_sdl_ = false;
  bool imgui_gl_ = false;
  GLuint texture_ = 0;
};

// Item getter for ImGui::Combo: `data` is the mode list run() passes, and the count given with it
// bounds the indices.
bool combo_item(void* data, int index, const char** text) {
  const auto* items = static_cast<const std::vector<std::string>*>(data);
  *text = (*items)[static_cast<std::size_t>(index)].c_str();
  return true;
}

// Returns -1 for an empty list, otherwise the index pulled into 0..size-1; for example, 7 in a
// list of 3 becomes 2, and -5 becomes 0.
int clamp_index(int index, const std::vector<std::string>& list) {
  if (list.empty()) return -1;
  return std::clamp(index, 0, static_cast<int>(list.size()) - 1);
}

void draw_picture(const SetupDialogInputS& input, GLuint texture) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  draw->AddRectFilled(origin, ImVec2(origin.x + WIDTH, origin.y + PICTURE_HEIGHT), IM_COL32(12, 12, 20, 255));
  // A 1024×768 picture gives scale min(0.5, 0.375) = 0.375, so it is drawn at 384×288 and centred
  // with 64 pixels on each side.
  if (texture) {
    // Fitted into the area without distortion.
    const float scale =
        std::min(float(WIDTH) / float(input.picture_width), float(PICTURE_HEIGHT) / float(input.picture_height));
    const float w = float(input.picture_width) * scale, h = float(input.picture_height) * scale;
    const ImVec2 a(origin.x + (WIDTH - w) * 0.5f, origin.y + (PICTURE_HEIGHT - h) * 0.5f);
    draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)), a, ImVec2(a.x + w, a.y + h));
  } else {
    const char* title = input.title.empty() ? "Kelvanto" : input.title.c_str();
    const float font = ImGui::GetFontSize() * 2.0f;
    const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(font, float(WIDTH), 0.0f, title);
    draw->AddText(ImGui::GetFont(), font,
                  ImVec2(origin.x + (WIDTH - size.x) * 0.5f, origin.y + (PICTURE_HEIGHT - size.y) * 0.5f),
                  IM_COL32(230, 230, 240, 255), title);
  }
  // Draw-list calls do not move the layout cursor, so this reserves the picture area for the
  // widgets placed after it.
  ImGui::Dummy(ImVec2(float(WIDTH), float(PICTURE_HEIGHT)));
}

}  // namespace

SetupDialogOutcomeE SetupDialogC::run(const SetupDialogInputS& input, SetupDialogResultS& result, std::string* error) {
  DialogWindowC dialog;
  if (!dialog.open(input, error)) return SetupDialogOutcomeE::FAILED;

  // The dialog opens on the fullscreen list at its default entry, so pressing Enter at once plays
  // with the defaults.
  bool fullscreen = true;
  int index = clamp_index(input.fullscreen_default, input.fullscreen_modes);
  const auto list = [&]() -> const std::vector<std::string>& {
    return fullscreen ? input.fullscreen_modes : input.windowed_modes;
  };
  // The index is clamped against the list of the current state, so the result is -1 for an empty
  // list and otherwise a valid index.
  const auto finish = [&](SetupDialogOutcomeE outcome) {
    result.fullscreen = fullscreen;
    result.mode_index = clamp_index(index, list());
    return outcome;
  };

  while (true) {
    // The dialog only changes on input: wait for it, redrawing now and then.
    SDL_Event event;
    // Returns 0 after 100 ms without input, which still lets one frame be drawn.
    bool have = SDL_WaitEventTimeout(&event, 100) != 0;
    while (have) {
      // While any popup (the open combo list) is showing, Enter and Escape go to ImGui and act on
      // the list instead of ending the dialog.
      const bool list_open = ImGui::GetCurrentContext() && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
      if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
        return finish(SetupDialogOutcomeE::EXIT);
      if (event.type == SDL_KEYDOWN && !list_open) {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return finish(SetupDialogOutcomeE::PLAY);
        if (key == SDLK_ESCAPE) return finish(SetupDialogOutcomeE::EXIT);
      }
      ImGui_ImplSDL2_ProcessEvent(&event);
      have = SDL_PollEvent(&event) != 0;
    }

    // The renderer backend, then the platform backend, then ImGui itself must start the frame in
    // this order.
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(WIDTH), float(HEIGHT)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("setup", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    draw_picture(input, dialog.texture());

    ImGui::SetCursorPos(ImVec2(8.0f, float(PICTURE_HEIGHT) + 8.0f));
    if (ImGui::Checkbox("Fullscreen", &fullscreen))
      index = clamp_index(fullscreen ? input.fullscreen_default : input.windowed_default, list());
    ImGui::SameLine(0.0f, 12.0f);
    ImGui::SetNextItemWidth(200.0f);
    // The const_cast only fills the void pointer that combo_item reads back as const.
    auto& items = const_cast<std::vector<std::string>&>(list());
    if (items.empty()) {
      ImGui::TextDisabled("no suitable display mode");
    } else {
      ImGui::Combo("##resolution", &index, combo_item, &items, static_cast<int>(items.size()), 12);
    }
    bool play = false, quit = false;
    // The two 60-pixel buttons plus the 8-pixel gap take 128 pixels, leaving an 8-pixel margin on
    // the right.
    ImGui::SameLine(float(WIDTH) - 136.0f);
    play = ImGui::Button("Play >", ImVec2(60.0f, 0.0f));
    ImGui::SameLine(0.0f, 8.0f);
    quit = ImGui::Button("Exit", ImVec2(60.0f, 0.0f));
    ImGui::End();
    // Both style variables are popped after End so that the zero padding and border applied to
    // this window's Begin.
    ImGui::PopStyleVar(2);
    ImGui::Render();

    int w = 0, h = 0;
    // On high-DPI displays the drawable size can differ from WIDTH×HEIGHT, so the viewport uses
    // it.
    SDL_GL_GetDrawableSize(dialog.window(), &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(dialog.window());

    // The buttons are acted on only after Render and the swap, so no ImGui frame is in progress
    // when the dialog's destructor shuts ImGui down.
    if (play) return finish(SetupDialogOutcomeE::PLAY);
    if (quit) return finish(SetupDialogOutcomeE::EXIT);
  }
}

}  // namespace Platform
