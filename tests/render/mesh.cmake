torvisk_test(tube_mesh_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tube_mesh_test.cpp LIBS torvisk_render GTest::gtest_main)
target_compile_definitions(tube_mesh_test PRIVATE TORVISK_BIN="$<TARGET_FILE:torvisk>")
add_dependencies(tube_mesh_test torvisk)
