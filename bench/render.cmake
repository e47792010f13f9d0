# torvisk_render_bench: frame, "quality" frame, rebuild and raster-floor times offscreen.
add_executable(torvisk_render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_include_directories(torvisk_render_bench PRIVATE ${PROJECT_SOURCE_DIR}/src)
# It calls GL itself.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
target_link_libraries(torvisk_render_bench PRIVATE torvisk_render OpenGL::OpenGL)
