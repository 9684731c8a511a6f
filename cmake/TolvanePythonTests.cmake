# The Python tests, run by the configured interpreter against the module built
# in this tree (PYTHONPATH names the module's directory, ahead of any installed
# copy).
set(_tolvane_py_tests "${PROJECT_SOURCE_DIR}/py/tests")
set(_tolvane_py_env "PYTHONPATH=$<TARGET_FILE_DIR:_tolvane_py>" "PYTHONDONTWRITEBYTECODE=1")
if(TOLVANE_SANITIZE)
  list(APPEND _tolvane_py_env ${TOLVANE_SANITIZER_PYTHON_ENV})
endif()

add_test(NAME python_tests
         COMMAND "${Python_EXECUTABLE}" -m pytest -q -p no:cacheprovider "${_tolvane_py_tests}"
         WORKING_DIRECTORY "${_tolvane_py_tests}")
set_tests_properties(python_tests PROPERTIES ENVIRONMENT "${_tolvane_py_env}" TIMEOUT 1800)

# The same environment for running the Python tests or the fuzzer by hand
# (scripts/fuzz.sh reads it): one VAR=value per line.
list(JOIN _tolvane_py_env "\n" _env_lines)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/python_test.env"
     CONTENT "PYTHON=${Python_EXECUTABLE}\n${_env_lines}\n")

if(TOLVANE_FUZZ_SECONDS GREATER 0)
  add_test(NAME python_fuzz
           COMMAND "${Python_EXECUTABLE}" "${_tolvane_py_tests}/fuzz_surface.py"
                   --seeds 1-1000 --seconds ${TOLVANE_FUZZ_SECONDS}
           WORKING_DIRECTORY "${_tolvane_py_tests}")
  math(EXPR _timeout "${TOLVANE_FUZZ_SECONDS} * 3 + 300")
  set_tests_properties(python_fuzz PROPERTIES ENVIRONMENT "${_tolvane_py_env}" TIMEOUT ${_timeout})
endif()
