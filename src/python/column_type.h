// The result type of the column functions, varneltime.columns.Column: a
// Python object holding one reference to a column's buffers.
#pragma once

#include "columns/column_data.h"
#include "python/objects.h"

namespace varnel::py {

struct ColumnObject {
  PyObject_HEAD
  col::ColumnRef* ref;  // owned; never null once made
};

// Set once by module initialization.
extern PyTypeObject* column_type;

PyTypeObject* create_column_type();

// A new Column holding `c`.
PyObject* new_column(col::ColumnRef c);

// The column of a Column object, or nullptr for any other object.
inline const col::ColumnRef* column_ref_of(PyObject* o) {
  if (column_type == nullptr || Py_TYPE(o) != column_type) return nullptr;
  return reinterpret_cast<ColumnObject*>(o)->ref;
}

// "time", "int", "float", "bool", "text".
const char* kind_name(col::ColumnKind kind);

}  // namespace varnel::py
