/*
 * Draws two nested dashed rectangles just inside the edges of the viewport, on top of the picture
 * and in pixel coordinates. It needs a current context, outside any glBegin pair.
 */
#include "render/focus_frame.h"

#include "render/gl.h"

#include <initializer_list>

namespace torvisk {

namespace {

void Outline(int width, int height, float inset) {
  glBegin(GL_LINE_LOOP);
  glVertex2f(inset, inset);
  glVertex2f(width - inset, inset);
  glVertex2f(width - inset, height - inset);
  glVertex2f(inset, height - inset);
  glEnd();
}

}  // namespace

void DrawFocusFrame(int width, int height) {
  if (width < 4 || height < 4) return;
  // The attribute stack does not hold the matrices, so both are pushed separately below.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one pixel, so insets of 1.5 and 2.5 run through pixel centres.
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, width, height);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLineWidth(1.0f);
  glEnable(GL_LINE_STIPPLE);
  // Two pixels in: white dashes over a black line, so one shows on any colour.
  for (const float inset : {1.5f, 2.5f}) {
    glDisable(GL_LINE_STIPPLE);
    glColor3f(0.0f, 0.0f, 0.0f);
    Outline(width, height, inset);
    glEnable(GL_LINE_STIPPLE);
    // The pattern alternates four pixels drawn and four skipped; the solid black line shows
    // through the gaps.
    glLineStipple(1, 0x0F0F);
    glColor3f(1.0f, 1.0f, 1.0f);
    Outline(width, height, inset);
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

}  // namespace torvisk
