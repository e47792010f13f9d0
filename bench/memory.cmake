# torvisk_memory_peak: peak resident memory at the largest grid density and rope length.
add_executable(torvisk_memory_peak ${CMAKE_CURRENT_LIST_DIR}/memory_peak.cpp)
target_include_directories(torvisk_memory_peak PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(torvisk_memory_peak PRIVATE torvisk_render)
