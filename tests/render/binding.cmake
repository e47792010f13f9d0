# The OpenGL binding, the view rotation and the picture files.
if(NOT TARGET torvisk_render)
  return()
endif()

torvisk_test(view_rotation_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_rotation_test.cpp ${PROJECT_SOURCE_DIR}/tests/fp_traps_main.cpp
  LIBS torvisk_render)

torvisk_test(image_file_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_file_test.cpp ${PROJECT_SOURCE_DIR}/tests/fp_traps_main.cpp
  LIBS torvisk_render)
target_include_directories(image_file_test PRIVATE /usr/include/stb)

find_package(X11 REQUIRED)
# Needs an X server with GLX; skips itself when DISPLAY is unset.
torvisk_test(opengl_glx_test LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/opengl_glx_test.cpp
  LIBS torvisk_render X11::X11 GTest::gtest_main
  ENV "LIBGL_ALWAYS_SOFTWARE=1")
