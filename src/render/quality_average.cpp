#include "render/quality_average.h"

#include "render/gl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace torvisk {

namespace {

QualityAveraging gAveraging = QualityAveraging::Automatic;

// Whatever context is current, of either window-system API.
struct ContextId {
  void* egl = nullptr;
  void* glx = nullptr;
  bool operator==(const ContextId&) const = default;
};
// GLX is asked only when no EGL context is current: in a forked child, the
// first GLX call resets the process's current context, which would leave
// an offscreen picture drawing into nothing.
ContextId currentContext() {
  ContextId id;
  id.egl = eglGetCurrentContext();
  if (!id.egl) id.glx = glXGetCurrentContext();
  return id;
}

GLuint compile(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Copies one texel per fragment, times scale, with no filtering, matrices
// or lighting in the way: the quad is given in clip coordinates.
constexpr const char* kVertex = "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";
// Sums count textures (one to five) texel by texel. Passes are drawn into
// five textures in turn and added to the sum five at a time, so that the
// rasteriser is not made to wait for every pass.
constexpr int kGroup = 5;
constexpr const char* kFragment =
    "#version 130\n"
    "uniform sampler2D source[5];\n"
    "uniform int count;\n"
    "uniform float scale;\n"
    "uniform int flipHeight;\n"
    "void main() {\n"
    "  ivec2 at = ivec2(gl_FragCoord.xy);\n"
    "  if (flipHeight > 0) at.y = flipHeight - 1 - at.y;\n"
    "  vec4 sum = texelFetch(source[0], at, 0);\n"
    "  if (count > 1) sum += texelFetch(source[1], at, 0);\n"
    "  if (count > 2) sum += texelFetch(source[2], at, 0);\n"
    "  if (count > 3) sum += texelFetch(source[3], at, 0);\n"
    "  if (count > 4) sum += texelFetch(source[4], at, 0);\n"
    "  gl_FragColor = sum * scale;\n"
    "}\n";

bool hasExtension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

int glMajorVersion() {
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  if (v) std::sscanf(v, "%d", &major);
  return major;
}

}  // namespace

void SetQualityAveraging(QualityAveraging how) { gAveraging = how; }

struct QualityAccumulator::Gpu {
  ContextId context;
  bool failed = false;  // the context cannot do it: read-back from now on
  GLuint program = 0;
  GLint scaleAt = -1, countAt = -1, flipAt = -1;
  GLuint passFbo[kGroup] = {}, passColour[kGroup] = {}, passDepth = 0;
  GLuint sumFbo = 0, sumColour = 0;
  int width = 0, height = 0;
  GLenum depthFormat = 0;
  bool flipped = false;  // the passes are kept top row first

  void Free() {
    if (program) glDeleteProgram(program);
    if (passFbo[0]) glDeleteFramebuffers(kGroup, passFbo);
    if (sumFbo) glDeleteFramebuffers(1, &sumFbo);
    if (passColour[0]) glDeleteTextures(kGroup, passColour);
    if (sumColour) glDeleteTextures(1, &sumColour);
    if (passDepth) glDeleteRenderbuffers(1, &passDepth);
    for (int k = 0; k < kGroup; ++k) passFbo[k] = passColour[k] = 0;
    program = sumFbo = sumColour = passDepth = 0;
    width = height = 0;
  }

  bool MakeProgram() {
    if (program) return true;
    if (glMajorVersion() < 3) return false;
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
    if (!vs || !fs) {
      if (vs) glDeleteShader(vs);
      if (fs) glDeleteShader(fs);
      return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(program);
      program = 0;
      return false;
    }
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(program);
    const GLint units[kGroup] = {0, 1, 2, 3, 4};
    glUniform1iv(glGetUniformLocation(program, "source"), kGroup, units);
    scaleAt = glGetUniformLocation(program, "scale");
    countAt = glGetUniformLocation(program, "count");
    flipAt = glGetUniformLocation(program, "flipHeight");
    glUseProgram(static_cast<GLuint>(prev));
    return true;
  }

  // Framebuffers of width x height: the pass in RGBA8 with a depth buffer of
  // the target's precision, the sum in 32-bit float.
  bool MakeBuffers(int w, int h, GLenum depth, GLint target) {
    // A window's framebuffer is kept top row first, and the rasteriser
    // breaks ties of its fill rule in that order: the passes for a window
    // are drawn into framebuffers kept the same way, or not on the GPU.
    const bool wantFlip = target == 0;
    if (passFbo[0] && w == width && h == height && depth == depthFormat && wantFlip == flipped) return true;
    if (wantFlip && !hasExtension("GL_MESA_framebuffer_flip_y")) return false;
    const GLuint keepProgram = program;
    program = 0;
    Free();
    program = keepProgram;
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    const auto makeTexture = [&](GLuint& name, GLenum format, GLenum type) {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, GL_RGBA, type, nullptr);
    };
    for (GLuint& t : passColour) makeTexture(t, GL_RGBA8, GL_UNSIGNED_BYTE);
    makeTexture(sumColour, GL_RGBA32F, GL_FLOAT);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glGenRenderbuffers(1, &passDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, passDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, depth, w, h);
    glGenFramebuffers(kGroup, passFbo);
    bool ok = true;
    for (int k = 0; k < kGroup; ++k) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, passFbo[k]);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, passColour[k], 0);
      glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, passDepth);
      if (depth == GL_DEPTH24_STENCIL8)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, passDepth);
      if (wantFlip) glFramebufferParameteri(GL_DRAW_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
      ok = ok && glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ok = ok && glGetError() == GL_NO_ERROR;
    glGenFramebuffers(1, &sumFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sumFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sumColour, 0);
    ok = ok && glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    if (!ok) {
      Free();
      program = keepProgram;
      return false;
    }
    width = w;
    height = h;
    depthFormat = depth;
    flipped = wantFlip;
    return true;
  }

  // Draws the sum of the count textures sources, times scale, over the
  // lower-left width x height pixels of the framebuffer bound for drawing;
  // adds to what is there when add is set. Leaves the GL state as it found it.
  // With flip, the sources are read upside down (the sum of flipped passes
  // into the window).
  void CopyQuad(const GLuint* sources, int count, float scale, bool add, bool flip = false) {
    GLint prevProgram = 0, prevActive = 0, prevTexture[kGroup] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &prevProgram);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &prevActive);
    for (int k = 0; k < count; ++k) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(k));
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTexture[k]);
      glBindTexture(GL_TEXTURE_2D, sources[k]);
    }
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT | GL_POLYGON_BIT |
                 GL_SCISSOR_BIT | GL_STENCIL_BUFFER_BIT);
    for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST,
                       GL_COLOR_LOGIC_OP, GL_DITHER, GL_BLEND, GL_POLYGON_OFFSET_FILL, GL_POLYGON_SMOOTH})
      glDisable(cap);
    if (add) {
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glUniform1f(scaleAt, scale);
    glUniform1i(countAt, count);
    glUniform1i(flipAt, flip ? height : 0);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    for (int k = 0; k < count; ++k) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(k));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prevTexture[k]));
    }
    glUseProgram(static_cast<GLuint>(prevProgram));
    glPopAttrib();
    glActiveTexture(static_cast<GLenum>(prevActive));
  }
};

namespace {

// Whether a pass drawn into an RGBA8 framebuffer with a depth buffer of
// this precision gives the target's pixels: 8-bit colour, one sample.
GLenum matchingDepthFormat() {
  GLint r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, samples = 0;
  glGetIntegerv(GL_RED_BITS, &r);
  glGetIntegerv(GL_GREEN_BITS, &g);
  glGetIntegerv(GL_BLUE_BITS, &b);
  glGetIntegerv(GL_ALPHA_BITS, &a);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  if (r != 8 || g != 8 || b != 8 || (a != 8 && a != 0) || samples != 0) return 0;
  switch (depth) {
    case 16: return GL_DEPTH_COMPONENT16;
    // Packed with stencil or not, as the target's: the rasteriser may keep
    // the two with a different depth layout, which decides ties.
    case 24: return stencil == 8 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    case 32: return GL_DEPTH_COMPONENT32;
    default: return 0;
  }
}

}  // namespace

QualityAccumulator::QualityAccumulator() = default;

QualityAccumulator::~QualityAccumulator() {
  if (gpu_ && gpu_->context == currentContext()) gpu_->Free();
}

void QualityAccumulator::Begin(int width, int height) {
  width_ = width < 1 ? 1 : width;
  height_ = height < 1 ? 1 : height;
  done_ = 0;
  pending_ = 0;
  // A pass left unfinished by the frame before still has its own framebuffer bound.
  if (passOpen_ && useFloat_) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target_));
  passOpen_ = false;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target_);
  useFloat_ = false;
  if (gAveraging != QualityAveraging::Automatic) return;
  const ContextId here = currentContext();
  if (gpu_ && gpu_->context != here) gpu_.reset();  // its objects belong to another context
  if (!gpu_) {
    gpu_ = std::make_unique<Gpu>();
    gpu_->context = here;
  }
  if (gpu_->failed) return;
  const GLenum depth = matchingDepthFormat();
  if (!depth) return;
  if (!gpu_->MakeProgram() || !gpu_->MakeBuffers(width_, height_, depth, target_)) {
    gpu_->failed = true;
    return;
  }
  useFloat_ = true;
}

int QualityAccumulator::DrawPasses(int k, const std::function<void(int, int)>& drawPass) {
  for (; k > 0 && !Finished(); --k) {
    int i = 0, j = 0;
    BeginPass(&i, &j);
    drawPass(i, j);
    EndPass();
  }
  // A call ends with its passes in the sum.
  AddPending();
  return PassesDone();
}

void QualityAccumulator::BeginPass(int* i, int* j) {
  const int pass = PassesDone();
  *i = pass / kGrid;
  *j = pass % kGrid;
  passOpen_ = true;
  if (useFloat_) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu_->passFbo[pending_]);
}

void QualityAccumulator::AddPending() {
  if (!useFloat_ || pending_ == 0) return;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu_->sumFbo);
  gpu_->CopyQuad(gpu_->passColour, pending_, 1.0f, done_ > 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target_));
  done_ += pending_;
  pending_ = 0;
}

void QualityAccumulator::AbandonPass() {
  if (!passOpen_) return;
  passOpen_ = false;
  if (useFloat_) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target_));
}

int QualityAccumulator::EndPass() {
  if (!passOpen_ || Finished()) return PassesDone();
  passOpen_ = false;
  if (useFloat_) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target_));
    // Five passes go into the sum at once, so that the rasteriser is not
    // made to wait for every pass.
    if (++pending_ == kGroup || PassesDone() == kPasses) AddPending();
    return PassesDone();
  }
  // Read what was just drawn, whatever buffer a picture export left selected.
  const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
  pixels_.resize(n);
  GLint drawBuffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  GLint readFbo = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(target_));
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glReadBuffer(static_cast<GLenum>(drawBuffer));
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  glPopClientAttrib();
  glPopAttrib();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
  if (done_ == 0) {
    sum_.assign(pixels_.begin(), pixels_.end());
  } else {
    for (std::size_t p = 0; p < n; ++p) sum_[p] = static_cast<std::uint16_t>(sum_[p] + pixels_[p]);
  }
  return ++done_;
}

void QualityAccumulator::Present() {
  AddPending();
  if (done_ == 0) return;
  if (useFloat_) {
    // S/255 per channel after 25 passes of 8-bit colour is exact in float to
    // far better than the 0.02 of a level by which S/25 misses a half, so
    // the conversion to 8 bits rounds it as the integer sum below does.
    gpu_->CopyQuad(&gpu_->sumColour, 1, 1.0f / static_cast<float>(done_), false, gpu_->flipped);
    return;
  }
  const std::size_t n = sum_.size();
  const unsigned passes = static_cast<unsigned>(done_);
  pixels_.resize(n);
  for (std::size_t p = 0; p < n; ++p)
    pixels_[p] = static_cast<unsigned char>((2u * sum_[p] + passes) / (2u * passes));
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_FOG,
                     GL_TEXTURE_1D, GL_TEXTURE_2D, GL_COLOR_LOGIC_OP, GL_DITHER})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPixelZoom(1.0f, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Window coordinates directly: no matrix or viewport has to be touched.
  glWindowPos2i(0, 0);
  glDrawPixels(width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace torvisk
