# Benchmark of the interconnect steps (tree reading, grid segmentation,
# statistical and nominal Elmore delay) on a prepared circuit folder.
add_executable(bench_trees ${PROJECT_SOURCE_DIR}/bench/bench_trees.cpp)
target_compile_options(bench_trees PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(bench_trees PRIVATE corvane_core)
