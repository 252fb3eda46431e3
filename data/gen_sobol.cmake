# Turns the Joe-Kuo direction-number table into C++ arrays.
# Usage: cmake -DIN=<sobol_joe_kuo_2003.txt> -DOUT=<sobol_data.cpp> -P gen_sobol.cmake
# Each data row is "d s a m_1 ... m_s"; rows must run d = 0, 1, 2, ... without gaps,
# and s may not exceed 13 (the width of sobol_m).
if(NOT IN OR NOT OUT)
  message(FATAL_ERROR "gen_sobol.cmake: IN and OUT must be set")
endif()
file(STRINGS "${IN}" lines)
set(dims 0)
set(s_list "")
set(a_list "")
set(m_rows "")
set(lineno 0)
foreach(line IN LISTS lines)
  math(EXPR lineno "${lineno} + 1")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^[0-9]+([ \t]+[0-9]+)*$")
    message(FATAL_ERROR "${IN}:${lineno}: expected unsigned integers \"d s a m_1 ... m_s\", found \"${line}\"")
  endif()
  string(REGEX MATCHALL "[0-9]+" f "${line}")
  list(LENGTH f n)
  list(GET f 0 d)
  if(NOT d EQUAL dims)
    message(FATAL_ERROR "${IN}:${lineno}: expected dimension ${dims}, found ${d}")
  endif()
  if(n LESS 3)
    message(FATAL_ERROR "${IN}:${lineno}: expected at least \"d s a\"")
  endif()
  list(GET f 1 s)
  list(GET f 2 a)
  math(EXPR want "3 + ${s}")
  if(NOT n EQUAL want OR s GREATER 13)
    message(FATAL_ERROR "${IN}:${lineno}: expected degree s <= 13 followed by s direction integers")
  endif()
  set(m "")
  foreach(k RANGE 0 12)
    if(k LESS s)
      math(EXPR idx "3 + ${k}")
      list(GET f ${idx} v)
    else()
      set(v 0)
    endif()
    string(APPEND m "${v}u,")
  endforeach()
  string(APPEND s_list "${s}u,")
  string(APPEND a_list "${a}u,")
  string(APPEND m_rows "    {${m}},\n")
  math(EXPR dims "${dims} + 1")
endforeach()
if(NOT dims EQUAL 1111)
  message(FATAL_ERROR "${IN}: expected 1111 dimensions, found ${dims}")
endif()
file(WRITE "${OUT}.tmp"
"// Generated from sobol_joe_kuo_2003.txt by data/gen_sobol.cmake; do not edit.
// Sobol direction numbers for 1111 dimensions: primitive polynomials and initial
// direction integers of S. Joe and F. Y. Kuo, \"Remark on Algorithm 659: Implementing
// Sobol's quasirandom sequence generator\", ACM TOMS 29(1), 49-57, 2003.
// (c) Frances Y. Kuo and Stephen Joe, distributed under a BSD-style licence.
#include \"montecarlo/sobol.h\"

const unsigned sobol_s[SOBOL_MAX_DIM] = {${s_list}};
const unsigned sobol_a[SOBOL_MAX_DIM] = {${a_list}};
const unsigned sobol_m[SOBOL_MAX_DIM][SOBOL_MAX_DEGREE] = {
${m_rows}};
")
file(RENAME "${OUT}.tmp" "${OUT}")
