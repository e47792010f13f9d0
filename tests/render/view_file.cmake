# View files: writing, reading back, and refusing broken ones.
if(NOT TARGET torvisk_render)
  return()
endif()

torvisk_test(view_file_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_file_test.cpp
  LIBS torvisk_render GTest::gtest_main)
