# The tube sweep as mesh values, offscreen pictures of the scene, and the
# render command.
if(NOT TARGET torvisk_render)
  return()
endif()

torvisk_test(sweep_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep_test.cpp ${PROJECT_SOURCE_DIR}/tests/fp_traps_main.cpp
  LIBS torvisk_render)

torvisk_test(scene_render_test LABEL render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_render_test.cpp
  LIBS torvisk_render GTest::gtest_main
  ENV "EGL_PLATFORM=surfaceless")

torvisk_test(render_cmd_test LABEL render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_cmd_test.cpp
  LIBS torvisk_render GTest::gtest_main)
target_compile_definitions(render_cmd_test PRIVATE TORVISK_BIN="$<TARGET_FILE:torvisk>")
add_dependencies(render_cmd_test torvisk)

find_package(X11 REQUIRED)
# Needs an X server with GLX; skips itself when DISPLAY is unset.
torvisk_test(quality_glx_test LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quality_glx_test.cpp
  LIBS torvisk_render X11::X11 GTest::gtest_main
  ENV "LIBGL_ALWAYS_SOFTWARE=1")
