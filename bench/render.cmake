# torvisk_render_bench: frame, "quality" frame, rebuild and raster-floor times offscreen.
if(NOT TARGET torvisk_render)
  return()
endif()
add_executable(torvisk_render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_include_directories(torvisk_render_bench PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(torvisk_render_bench PRIVATE torvisk_render)
