// Module-level pieces of varneltime.columns that other files of the binding
// reach: its attributes, and the conversions to NumPy, pandas, polars and
// pyarrow, which are written in Python (they only call those libraries).
#pragma once

#include "python/objects.h"

namespace varnel::py {

// A new reference to an attribute of varneltime.columns, or nullptr with an exception.
PyObject* columns_attr(const char* name);

// A new reference to one of the Python-written conversions ("to_numpy",
// "to_pandas", "to_polars", "to_arrow"), compiled on first use.
PyObject* columns_helper(const char* name);

// Creates varneltime.columns, registers it in sys.modules and as the attribute
// `columns` of `parent` (listed in __all__). False with an exception set, and
// nothing left behind, on failure.
bool add_columns_module(PyObject* parent);

}  // namespace varnel::py
