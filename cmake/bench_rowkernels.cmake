# Benchmark of the forms' coefficient-row kernels (prints ns per entry; not a test).
add_executable(bench_rowkernels ${PROJECT_SOURCE_DIR}/bench/bench_rowkernels.cpp)
target_compile_options(bench_rowkernels PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(bench_rowkernels PRIVATE corvane_core)
