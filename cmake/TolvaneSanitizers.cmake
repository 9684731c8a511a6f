# AddressSanitizer and UndefinedBehaviorSanitizer on every target. Any
# undefined behaviour ends the process, so a test cannot pass over one.
set(_tolvane_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_compile_options(${_tolvane_sanitize_flags})
add_link_options(${_tolvane_sanitize_flags})

# A Python interpreter is not built with the sanitizer: its runtime must be
# preloaded, and libstdc++ with it, or the first C++ throw in the module aborts
# (the runtime's interceptors would bind before libstdc++ is loaded).
foreach(_lib asan stdc++)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${_lib}.so
                  OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "TOLVANE_SANITIZE: the compiler does not know lib${_lib}.so")
  endif()
  get_filename_component(_path "${_path}" REALPATH)
  list(APPEND TOLVANE_SANITIZER_PRELOAD "${_path}")
endforeach()
string(REPLACE ";" ":" TOLVANE_SANITIZER_PRELOAD "${TOLVANE_SANITIZER_PRELOAD}")

set(TOLVANE_SANITIZER_TEST_ENV "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
# For the interpreter: its own allocations are not all freed at exit (no leak
# report); an allocation the allocator refuses must come back as null, so that
# it surfaces as MemoryError; and a small quarantine of freed blocks, so the
# resident-memory leak check measures the module rather than the sanitizer.
set(TOLVANE_SANITIZER_PYTHON_ENV
    ${TOLVANE_SANITIZER_TEST_ENV}
    "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:quarantine_size_mb=1"
    "LD_PRELOAD=${TOLVANE_SANITIZER_PRELOAD}"
    "TOLVANE_SANITIZED=1")
