#pragma once
// The one place that includes the OpenGL, GLX and EGL headers. Extension
// prototypes are declared here too (framebuffer objects, glWindowPos), which
// the driver library exports directly.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>
