# Pictures larger than one framebuffer, drawn in tiles, and transparent
# backgrounds.
if(NOT TARGET torvisk_render)
  return()
endif()

torvisk_test(tiles_test LABEL render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiles_test.cpp
  LIBS torvisk_render GTest::gtest_main
  ENV "EGL_PLATFORM=surfaceless")

torvisk_test(quality_average_test LABEL render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quality_average_test.cpp
  LIBS torvisk_render GTest::gtest_main
  ENV "EGL_PLATFORM=surfaceless")
