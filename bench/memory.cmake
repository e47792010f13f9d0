# torvisk_memory_peak: peak resident memory at the largest grid density and rope length.
add_executable(torvisk_memory_peak ${CMAKE_CURRENT_LIST_DIR}/memory_peak.cpp)
target_include_directories(torvisk_memory_peak PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(torvisk_memory_peak PRIVATE torvisk_render)

# torvisk_tree_memory: peak memory of a command's whole process tree (series with its workers, videos, mesh).
add_executable(torvisk_tree_memory ${CMAKE_CURRENT_LIST_DIR}/tree_memory.cpp)
target_compile_definitions(torvisk_tree_memory PRIVATE TORVISK_BIN="$<TARGET_FILE:torvisk>")
add_dependencies(torvisk_tree_memory torvisk)

# torvisk_stop_latency: time from the first SIGTERM to the end of each command, in each phase of its work.
add_executable(torvisk_stop_latency ${CMAKE_CURRENT_LIST_DIR}/stop_latency.cpp)
target_compile_definitions(torvisk_stop_latency PRIVATE TORVISK_BIN="$<TARGET_FILE:torvisk>")
add_dependencies(torvisk_stop_latency torvisk)
