# Sobol direction numbers: data/sobol_joe_kuo_2003.txt becomes the tables
# sobol_s, sobol_a and sobol_m of the core library, generated in the build folder.
set(CORVANE_SOBOL_TXT ${PROJECT_SOURCE_DIR}/data/sobol_joe_kuo_2003.txt)
set(CORVANE_SOBOL_CPP ${PROJECT_BINARY_DIR}/generated/sobol_data.cpp)
add_custom_command(
  OUTPUT ${CORVANE_SOBOL_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DIN=${CORVANE_SOBOL_TXT} -DOUT=${CORVANE_SOBOL_CPP}
          -P ${PROJECT_SOURCE_DIR}/data/gen_sobol.cmake
  DEPENDS ${CORVANE_SOBOL_TXT} ${PROJECT_SOURCE_DIR}/data/gen_sobol.cmake
  COMMENT "Generating Sobol direction numbers"
  VERBATIM)
target_sources(corvane_core PRIVATE ${CORVANE_SOBOL_CPP})
