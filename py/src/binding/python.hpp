#pragma once
// The one place that includes the interpreter's header. The build defines
// Py_LIMITED_API (3.9), so only the stable ABI is visible from here on.

#define PY_SSIZE_T_CLEAN
#include <Python.h>
