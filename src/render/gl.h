#pragma once
// The one place that includes the OpenGL headers. Extension prototypes are
// declared here too (framebuffer objects, glWindowPos), which the driver
// library exports directly.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
