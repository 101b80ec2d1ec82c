"""Hand-made Arrow C data, any field forgeable: a producer that can lie.

    arr = utf8(["2024-01-15", None, "2024-02-01"])      # a well-formed string array
    bad = arr.forged(n_buffers=1)                       # the same buffers, a lying count
    pyarrow.array(arr)                                  # any consumer of __arrow_c_array__
    Stream([arr, int64([0, 1])], format="u")            # a stream whose second chunk lies

`Array` and `Stream` export the PyCapsule interface (`__arrow_c_schema__`, `__arrow_c_array__`,
`__arrow_c_stream__`) with ctypes structs, so every callback (release, get_next, the capsule
destructors) is Python code run through ctypes, as a producer written with ctypes or cffi runs
it. Buffers are allocated with the C library's malloc at their exact size, so that a read one
byte past a buffer is seen by AddressSanitizer; each lives until the last struct naming it is
released.

Every export is counted: `obj.outstanding` holds the exports not yet released and
`obj.double_releases` counts release calls for exports already released, so a test can check
that a consumer released what it took exactly once.
"""
import ctypes
import itertools
import struct
import weakref

_libc = ctypes.CDLL(None)
_malloc = _libc.malloc
_malloc.restype = ctypes.c_void_p
_malloc.argtypes = [ctypes.c_size_t]
_free = _libc.free
_free.restype = None
_free.argtypes = [ctypes.c_void_p]


class ArrowSchema(ctypes.Structure):
    pass


class ArrowArray(ctypes.Structure):
    pass


class ArrowArrayStream(ctypes.Structure):
    pass


SCHEMA_RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
ARRAY_RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
STREAM_RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
GET_SCHEMA = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
GET_NEXT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
GET_LAST_ERROR = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p)
CAPSULE_DESTRUCTOR = ctypes.CFUNCTYPE(None, ctypes.c_void_p)

ArrowSchema._fields_ = [
    ("format", ctypes.c_void_p), ("name", ctypes.c_void_p), ("metadata", ctypes.c_void_p),
    ("flags", ctypes.c_int64), ("n_children", ctypes.c_int64), ("children", ctypes.c_void_p),
    ("dictionary", ctypes.c_void_p), ("release", SCHEMA_RELEASE), ("private_data", ctypes.c_void_p)]
ArrowArray._fields_ = [
    ("length", ctypes.c_int64), ("null_count", ctypes.c_int64), ("offset", ctypes.c_int64),
    ("n_buffers", ctypes.c_int64), ("n_children", ctypes.c_int64), ("buffers", ctypes.c_void_p),
    ("children", ctypes.c_void_p), ("dictionary", ctypes.c_void_p), ("release", ARRAY_RELEASE),
    ("private_data", ctypes.c_void_p)]
ArrowArrayStream._fields_ = [
    ("get_schema", GET_SCHEMA), ("get_next", GET_NEXT), ("get_last_error", GET_LAST_ERROR),
    ("release", STREAM_RELEASE), ("private_data", ctypes.c_void_p)]

ARROW_FLAG_NULLABLE = 2
EIO, EINVAL = 5, 22


class Buffer:
    """Memory from malloc of exactly len(data) bytes (a zero-byte block when empty)."""

    def __init__(self, data=b""):
        data = bytes(data)
        self.size = len(data)
        self.address = _malloc(self.size)
        if not self.address:
            raise MemoryError
        ctypes.memmove(self.address, data, self.size)

    def __del__(self):
        if self.address:
            _free(self.address)
            self.address = None

    def read(self):
        return ctypes.string_at(self.address, self.size)


def _cstring(text):
    return None if text is None else Buffer(text.encode() + b"\0")


# ---------------------------------------------------------------- release bookkeeping

_tokens = itertools.count(1)
_live = {}  # token -> (what the exported struct points to, release behaviour)
_owners = weakref.WeakValueDictionary()  # token -> the object that exported it


class _Owner:
    """What counts an object's exports and their releases."""

    def __init__(self):
        self.outstanding = set()
        self.double_releases = 0

    def _register(self, keep, behaviour):
        token = next(_tokens)
        _live[token] = (keep, behaviour)
        _owners[token] = self
        self.outstanding.add(token)
        return token


class ReleaseFailed(RuntimeError):
    pass


def _released(address, struct_type, null_release):
    s = struct_type.from_address(address)
    token = s.private_data or 0
    s.release = null_release
    entry = _live.pop(token, None)
    owner = _owners.get(token)
    if owner is None:
        return  # not one of ours
    if entry is None:
        owner.double_releases += 1  # a copy of a struct already released
        return
    owner.outstanding.discard(token)
    if entry[1] == "raise":
        raise ReleaseFailed("the producer's release callback failed")


@SCHEMA_RELEASE
def _release_schema(address):
    _released(address, ArrowSchema, SCHEMA_RELEASE())


@ARRAY_RELEASE
def _release_array(address):
    _released(address, ArrowArray, ARRAY_RELEASE())


@ARRAY_RELEASE
def _release_child(address):
    # Children and dictionaries belong to their parent's export: marked released only.
    ArrowArray.from_address(address).release = ARRAY_RELEASE()


@SCHEMA_RELEASE
def _release_child_schema(address):
    ArrowSchema.from_address(address).release = SCHEMA_RELEASE()


# ---------------------------------------------------------------- capsules

_capsule_new = ctypes.pythonapi.PyCapsule_New
_capsule_new.restype = ctypes.py_object
_capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, CAPSULE_DESTRUCTOR]
# The same two functions on the address of a capsule being destroyed (no reference to take).
_dying_name = ctypes.pythonapi["PyCapsule_GetName"]
_dying_name.restype = ctypes.c_void_p
_dying_name.argtypes = [ctypes.c_void_p]
_dying_pointer = ctypes.pythonapi["PyCapsule_GetPointer"]
_dying_pointer.restype = ctypes.c_void_p
_dying_pointer.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_capsules = {}  # struct address -> the ctypes struct it owns
CAPSULE_NAMES = {ArrowSchema: b"arrow_schema", ArrowArray: b"arrow_array", ArrowArrayStream: b"arrow_array_stream"}


@CAPSULE_DESTRUCTOR
def _destroy_capsule(capsule):
    # The capsule owns its struct: release it unless a consumer moved it out.
    address = _dying_pointer(capsule, _dying_name(capsule))
    s = _capsules.pop(address, None)
    if s is not None and s.release:
        s.release(address)


def _capsule(s, name=None):
    address = ctypes.addressof(s)
    _capsules[address] = s
    return _capsule_new(address, name or CAPSULE_NAMES[type(s)], _destroy_capsule)


# ---------------------------------------------------------------- arrays

def metadata(pairs):
    """Arrow's binary key-value metadata of a dict of texts."""
    out = struct.pack("=i", len(pairs))
    for k, v in pairs.items():
        k, v = k.encode(), v.encode()
        out += struct.pack("=i", len(k)) + k + struct.pack("=i", len(v)) + v
    return out


def _address(entry, keep):
    """A buffer entry as an address: None is NULL, an int is taken as it is, (buffer, k) is k bytes in."""
    if entry is None:
        return None
    if isinstance(entry, int):
        return entry
    if isinstance(entry, tuple):
        base, shift = entry
        return _address(base, keep) + shift
    if not isinstance(entry, Buffer):
        entry = Buffer(entry)
    keep.append(entry)
    return entry.address


_UNSET = object()


class Array(_Owner):
    """One Arrow array and its schema, with any field of either set by hand.

    buffers: a list of entries (None for NULL, a Buffer or bytes, an int address, or a
    (Buffer, byte shift) pair), or None for a NULL buffers pointer. The other fields default
    to what the buffers and the format imply; release is "ok", "raise" (the callback raises
    after releasing) or None (a NULL release: an array already released).
    """

    FIELDS = ("format", "length", "null_count", "offset", "n_buffers", "n_children", "buffers", "release",
              "metadata", "name", "dictionary", "children", "capsule_name")

    def __init__(self, format, length, buffers, *, null_count=0, offset=0, n_buffers=_UNSET, n_children=_UNSET,
                 release="ok", metadata=None, name="", dictionary=None, children=(), capsule_name=None):
        super().__init__()
        self.format = format
        self.length = length
        self.buffers = None if buffers is None else list(buffers)
        self.null_count = null_count
        self.offset = offset
        self.n_buffers = len(self.buffers or ()) if n_buffers is _UNSET else n_buffers
        self.children = list(children)
        self.n_children = len(self.children) if n_children is _UNSET else n_children
        self.release = release
        self.metadata = metadata
        self.name = name
        self.dictionary = dictionary
        self.capsule_name = capsule_name

    def forged(self, **fields):
        """A copy with some fields replaced; buffers= may also be a dict {index: entry} of changes."""
        unknown = set(fields) - set(self.FIELDS)
        if unknown:
            raise TypeError(f"no such field: {sorted(unknown)}")
        kw = {f: getattr(self, f) for f in self.FIELDS if f not in ("format", "length", "buffers")}
        kw["n_buffers"] = self.n_buffers
        kw["n_children"] = self.n_children
        buffers = fields.pop("buffers", self.buffers)
        if isinstance(buffers, dict):
            patched = list(self.buffers)
            for i, entry in buffers.items():
                patched[i] = entry
            buffers = patched
        kw.update(fields)
        return Array(kw.pop("format", self.format), kw.pop("length", self.length), buffers, **kw)

    # -- filling structs (a capsule's own, or one a consumer handed to get_next / get_schema)

    def _fill_nested(self, s, struct_type, fill, keep):
        """The children and dictionary of struct s, each a struct_type filled by fill."""
        s.children = s.dictionary = None
        if self.children:
            structs = [struct_type() for _ in self.children]
            keep += [fill(c, cs, child=True) for c, cs in zip(self.children, structs)]
            pointers = (ctypes.c_void_p * len(structs))(*[ctypes.addressof(x) for x in structs])
            keep += [structs, pointers]
            s.children = ctypes.addressof(pointers)
        if self.dictionary is not None:
            ds = struct_type()
            keep += [fill(self.dictionary, ds, child=True), ds]
            s.dictionary = ctypes.addressof(ds)

    def fill_schema(self, s, child=False):
        keep = [_cstring(self.format), _cstring(self.name)]
        s.format = keep[0].address if keep[0] else None
        s.name = keep[1].address if keep[1] else None
        s.metadata = None
        if self.metadata is not None:
            keep.append(Buffer(metadata(self.metadata) if isinstance(self.metadata, dict) else self.metadata))
            s.metadata = keep[-1].address
        s.flags = ARROW_FLAG_NULLABLE
        s.n_children = len(self.children)
        self._fill_nested(s, ArrowSchema, Array.fill_schema, keep)
        if child:
            # Children and dictionaries are kept, and released, with their parent.
            s.release = _release_child_schema
            s.private_data = None
        else:
            s.release = _release_schema
            s.private_data = self._register(keep, "ok")
        return keep

    def fill_array(self, a, child=False):
        keep = [self]
        a.length = self.length
        a.null_count = self.null_count
        a.offset = self.offset
        a.n_buffers = self.n_buffers
        a.n_children = self.n_children
        a.buffers = None
        if self.buffers is not None:
            # Padded with NULLs up to a lying n_buffers (within reason): a consumer can see a NULL
            # buffer, not a pointer array shorter than the count it was given.
            count = max(len(self.buffers), min(max(self.n_buffers, 0), 1 << 12), 1)
            pointers = (ctypes.c_void_p * count)(*[_address(b, keep) for b in self.buffers])
            keep.append(pointers)
            a.buffers = ctypes.addressof(pointers)
        self._fill_nested(a, ArrowArray, Array.fill_array, keep)
        if child:
            a.release = _release_child
            a.private_data = None
        elif self.release is None:
            a.release = ARRAY_RELEASE()
            a.private_data = None
            self._null_release_keep = keep  # nobody will release it: kept as long as the object
        else:
            a.release = _release_array
            a.private_data = self._register(keep, self.release)
        return keep

    # -- the PyCapsule interface

    def __arrow_c_schema__(self):
        s = ArrowSchema()
        self.fill_schema(s)
        return _capsule(s)

    def __arrow_c_array__(self, requested_schema=None):
        s, a = ArrowSchema(), ArrowArray()
        self.fill_schema(s)
        self.fill_array(a)
        return _capsule(s), _capsule(a, self.capsule_name)


class Stream(_Owner):
    """An ArrowArrayStream handing out `chunks` (Arrays, each exported as it is, whatever the
    schema says) under the schema of `format` (by default the first chunk's).

    fail_at: get_next fails (EIO) when asked for chunk number fail_at, with `last_error`
    (None for a NULL message) from get_last_error; schema_fails: get_schema fails instead.
    schema: an Array whose schema (format, metadata, dictionary) the stream gives; capsule_name:
    another name for its capsule.
    """

    def __init__(self, chunks, *, format=None, schema=None, fail_at=None, last_error="the producer failed",
                 schema_fails=False, release="ok", capsule_name=None):
        super().__init__()
        self.chunks = list(chunks)
        if schema is None:
            fmt = format if format is not None else (self.chunks[0].format if self.chunks else "l")
            schema = Array(fmt, 0, [])
        self.schema = schema
        self.fail_at = fail_at
        self.last_error = _cstring(last_error)
        self.schema_fails = schema_fails
        self.release = release
        self.capsule_name = capsule_name

    def all_released(self):
        """Every export of the stream and of its chunks released exactly once."""
        owners = [self, self.schema] + self.chunks
        return all(not o.outstanding and o.double_releases == 0 for o in owners)

    def __arrow_c_schema__(self):
        return self.schema.__arrow_c_schema__()

    def __arrow_c_stream__(self, requested_schema=None):
        s = ArrowArrayStream()
        state = {"next": 0}

        @GET_SCHEMA
        def get_schema(stream, out):
            if self.schema_fails:
                return EINVAL
            self.schema.fill_schema(ArrowSchema.from_address(out))
            return 0

        @GET_NEXT
        def get_next(stream, out):
            k = state["next"]
            if self.fail_at is not None and k >= self.fail_at:
                return EIO
            a = ArrowArray.from_address(out)
            if k >= len(self.chunks):
                a.release = ARRAY_RELEASE()  # the end of the stream
                return 0
            state["next"] = k + 1
            self.chunks[k].fill_array(a)
            return 0

        @GET_LAST_ERROR
        def get_last_error(stream):
            return self.last_error.address if self.last_error else None

        s.get_schema, s.get_next, s.get_last_error = get_schema, get_next, get_last_error
        if self.release is None:
            s.release = STREAM_RELEASE()
            s.private_data = None
            self._null_release_keep = [get_schema, get_next, get_last_error]
        else:
            s.release = _release_stream
            s.private_data = self._register([self, get_schema, get_next, get_last_error], self.release)
        return _capsule(s, self.capsule_name)


@STREAM_RELEASE
def _release_stream(address):
    _released(address, ArrowArrayStream, STREAM_RELEASE())


# ---------------------------------------------------------------- builders of well-formed arrays

def bitmap(valid):
    """An LSB-first validity bitmap of exactly ceil(n / 8) bytes."""
    out = bytearray((len(valid) + 7) // 8)
    for i, v in enumerate(valid):
        if v:
            out[i >> 3] |= 1 << (i & 7)
    return bytes(out)


def _validity(values):
    nulls = sum(v is None for v in values)
    return (Buffer(bitmap([v is not None for v in values])) if nulls else None), nulls


def _nulls_from(values, offset):
    """The null count of the rows read: a builder's values include the `offset` rows before them."""
    return sum(v is None for v in values[offset:])


def int64(values, *, offset=0, format="l", **forge):
    """An int64 (or any 64-bit: timestamp) array of `values` (None for nulls) read from row `offset`."""
    validity, _ = _validity(values)
    data = Buffer(struct.pack(f"<{len(values)}q", *[0 if v is None else v for v in values]))
    kw = dict(null_count=_nulls_from(values, offset) if validity else 0, offset=offset)
    kw.update(forge)
    return Array(format, len(values) - offset, [validity, data], **kw)


def timestamp(values, unit="ms", tz="", *, offset=0, **forge):
    return int64(values, offset=offset, format=f"ts{unit[0]}:{tz}", **forge)


def utf8(texts, *, offset=0, large=False, **forge):
    """A string (or large_string) array: int32 (int64) offsets and one data buffer of exact size."""
    validity, _ = _validity(texts)
    encoded = [b"" if t is None else (t if isinstance(t, bytes) else t.encode()) for t in texts]
    offsets = [0]
    for e in encoded:
        offsets.append(offsets[-1] + len(e))
    code = "q" if large else "i"
    kw = dict(null_count=_nulls_from(texts, offset) if validity else 0, offset=offset)
    kw.update(forge)
    return Array(kw.pop("format", "U" if large else "u"), len(texts) - offset,
                 [validity, Buffer(struct.pack(f"<{len(offsets)}{code}", *offsets)), Buffer(b"".join(encoded))], **kw)


def large_utf8(texts, **kw):
    return utf8(texts, large=True, **kw)


def view(length, data_or_prefix, buffer_index=0, offset=0):
    """One 16-byte string view: inline bytes when length <= 12, else prefix, buffer index and offset."""
    if length <= 12:
        return struct.pack("<i", length) + data_or_prefix.ljust(12, b"\0")
    return struct.pack("<i4sii", length, data_or_prefix[:4].ljust(4, b"\0"), buffer_index, offset)


def string_view(texts, *, offset=0, buffer_limit=64, **forge):
    """A string_view array: texts longer than 12 bytes go to variadic buffers of at most
    buffer_limit bytes each (a new buffer when the next text does not fit)."""
    validity, _ = _validity(texts)
    views, buffers, current = [], [], bytearray()
    for t in texts:
        e = b"" if t is None else (t if isinstance(t, bytes) else t.encode())
        if len(e) <= 12:
            views.append(view(len(e), e))
            continue
        if current and len(current) + len(e) > buffer_limit:
            buffers.append(bytes(current))
            current = bytearray()
        views.append(view(len(e), e, len(buffers), len(current)))
        current += e
    if current:
        buffers.append(bytes(current))
    sizes = struct.pack(f"<{len(buffers)}q", *[len(b) for b in buffers])
    kw = dict(null_count=_nulls_from(texts, offset) if validity else 0, offset=offset)
    kw.update(forge)
    return Array(kw.pop("format", "vu"), len(texts) - offset, [validity, Buffer(b"".join(views))] + [Buffer(b) for b in buffers] +
                 [Buffer(sizes)], **kw)


def null(length, **forge):
    kw = dict(null_count=length)
    kw.update(forge)
    return Array("n", length, [], **kw)
