"""The module frame: namespace, classes, binding and conversion errors."""
import inspect
import subprocess
import sys
import sysconfig

import pytest

import varneltime
from conftest import T


def test_namespace():
    assert varneltime.__doc__ == ""
    assert varneltime.__all__ == [
        "varnel_duration", "varnel_time", "supported_units", "supported_locales", "supported_timezones", "columns"]
    assert not hasattr(varneltime, "VarnelTime")
    assert not hasattr(varneltime, "VarnelDuration")
    ns = {}
    exec("from varneltime import *", ns)
    assert ns["varnel_time"] is T
    assert ns["columns"] is sys.modules["varneltime.columns"]


@pytest.mark.parametrize("cls, name", [(T, "VarnelTime"), (varneltime.varnel_duration, "VarnelDuration")])
def test_class_identity(cls, name):
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__module__ == "builtins"
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_signatures():
    assert str(inspect.signature(T)) == "(input, timezone)"
    assert str(inspect.signature(T.now)) == "(timezone)"
    assert str(inspect.signature(T.from_array)) == "(components, timezone)"
    assert T.to_iso.__text_signature__ == "($self)"
    assert T.to_timezone.__text_signature__ == "($self, timezone)"
    assert T.parse_batch.__doc__.startswith("Batch parse ISO/naive datetime strings and return unix timestamps (ms).\n\n")
    assert str(inspect.signature(varneltime.supported_units)) == "()"
    assert varneltime.supported_units.__module__ == "varneltime"
    assert varneltime.supported_units.__self__ is varneltime


def test_every_method_has_a_signature():
    for name, member in vars(T).items():
        if callable(getattr(T, name)) and not name.startswith("__"):
            inspect.signature(getattr(T, name))


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: T.now(), "VarnelTime.now() missing 1 required positional argument: 'timezone'"),
        (lambda: T.from_array(), "VarnelTime.from_array() missing 2 required positional arguments: 'components' and 'timezone'"),
        (lambda: T.now(None, None), "VarnelTime.now() takes 1 positional arguments but 2 were given"),
        (lambda: T.parse(1, 2, 3), "VarnelTime.parse() takes 2 positional arguments but 3 were given"),
        (lambda: T.now(None, zone="x"), "VarnelTime.now() got an unexpected keyword argument 'zone'"),
        (lambda: T.now(None, timezone=None), "VarnelTime.now() got multiple values for argument 'timezone'"),
        (lambda: T(None, x=1), "VarnelTime.__new__() got an unexpected keyword argument 'x'"),
        (lambda: T(), "VarnelTime.__new__() missing 2 required positional arguments: 'input' and 'timezone'"),
        (lambda: T.parse(5, None), "argument 'input': 'int' object cannot be cast as 'str'"),
        (lambda: T.parse("2024-01-01", 5), "argument 'timezone': 'int' object cannot be cast as 'str'"),
        (lambda: T.from_unix_ms(1.5, None), "argument 'unix_ms': 'float' object cannot be interpreted as an integer"),
        (lambda: T.from_unix_ms(None, None), "argument 'unix_ms': 'NoneType' object cannot be interpreted as an integer"),
        (lambda: T.parse_batch(5, None), "argument 'inputs': 'int' object cannot be cast as 'Sequence'"),
        (lambda: T.parse_batch(["a", 5], None), "argument 'inputs': 'int' object cannot be cast as 'str'"),
        (lambda: T.from_array([2024, "1"], None), "argument 'components': 'str' object cannot be interpreted as an integer"),
        (lambda: T.from_unix_ms(0, None).to_timezone(None), "argument 'timezone': 'NoneType' object cannot be cast as 'str'"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    if message.startswith("argument '"):
        assert isinstance(info.value.__cause__, TypeError)
        assert message.endswith(str(info.value.__cause__))


def test_str_is_not_a_sequence():
    with pytest.raises(TypeError, match=r"^argument 'inputs': ") as info:
        T.parse_batch("2024-01-01", None)
    assert "str" in str(info.value)


def test_sequences_of_any_kind():
    assert T.parse_batch(("2024-01-15",), None) == [1705276800000]
    assert T.parse_batch(range(0), None) == []
    assert T.from_array(range(2024, 2025), None).to_iso() == "2024-01-01T00:00:00.000Z"


def test_integer_conversion():
    class Index:
        def __index__(self):
            return 1000

    assert T.from_unix_ms(Index(), None).unix_ms() == 1000
    assert T.from_unix_ms(True, None).unix_ms() == 1
    with pytest.raises(OverflowError):
        T.from_unix_ms(2**63, None)
    with pytest.raises(OverflowError):
        T.from_unix_ms(-(2**63) - 1, None)


class Interrupted(Exception):
    pass


def bool_type_whose_module(raises):
    """A type named like NumPy's boolean whose __module__ raises `raises`."""
    class Meta(type):
        @property
        def __module__(cls):
            raise raises

    return Meta("bool_", (), {"__bool__": lambda self: True})


@pytest.mark.parametrize("raises", [KeyboardInterrupt, Interrupted, MemoryError])
def test_numpy_bool_check_lets_unexpected_errors_through(raises):
    flag = bool_type_whose_module(raises)()
    with pytest.raises(raises):
        T.from_unix_ms(0, None).from_now(flag)


def test_numpy_bool_check_without_module_is_a_cast_error():
    flag = bool_type_whose_module(AttributeError)()
    with pytest.raises(TypeError, match=r"^argument 'without_suffix': 'bool_' object cannot be cast as 'bool'$"):
        T.from_unix_ms(0, None).from_now(flag)


def series_whose_module(raises):
    """A list named like a pandas or polars Series whose type's __module__ raises `raises`."""
    class Meta(type):
        @property
        def __module__(cls):
            raise raises

    return Meta("Series", (list,), {})(["2024-01-15T10:30:00Z"])


@pytest.mark.parametrize("raises", [KeyboardInterrupt, Interrupted, MemoryError])
@pytest.mark.parametrize("call", [
    lambda x: T.parse_batch(x, None),
    lambda x: varneltime.columns.parse(x, None),
], ids=["parse_batch", "columns.parse"])
def test_container_checks_let_unexpected_errors_through(call, raises):
    with pytest.raises(raises):
        call(series_whose_module(raises))


def test_container_without_module_is_read_as_a_sequence():
    assert T.parse_batch(series_whose_module(AttributeError), None) == [1705314600000]


def test_lone_surrogate_is_unicode_encode_error():
    with pytest.raises(UnicodeEncodeError):
        T.parse("\ud800", None)


def test_identity_semantics():
    t = T.from_unix_ms(0, None)
    a = t.clone_time()
    assert a is not t and a != t and t == t
    assert hash(t) != hash(a) or a is t
    with pytest.raises(TypeError):
        t < t
    assert str(t) == repr(t)


def test_values_are_small():
    # The interpreter's object header (16 bytes with the interpreter lock, 32 on free-threaded
    # builds) and 16 bytes of our own: 32 and 48 in all.
    assert sys.getsizeof(T.from_unix_ms(0, "Europe/Paris")) <= object.__basicsize__ + 16


def test_second_initialization_raises_import_error():
    code = (
        "import sys, varneltime\n"
        "del sys.modules['varneltime']\n"
        "try:\n"
        "    import varneltime\n"
        "except ImportError as e:\n"
        "    print('ImportError', e)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.startswith("ImportError") and "once" in out.stdout


TIME_METHODS = """now parse parse_format parse_batch parse_format_batch format_batch from_array from_unix_ms from_unix
from_datetime duration min max to_iso unix_ms unix value_of timezone to_array to_datetime utc_offset is_utc is_dst is_valid days_in_month
is_leap_year year month date day hour minute second millisecond day_of_year quarter iso_weekday iso_week
iso_week_year week_of_year week weeks_in_year iso_weeks_in_year days_in_year is_today is_yesterday is_tomorrow
clone_time format format_locale to_timezone add add_duration subtract subtract_duration start_of end_of diff get set
set_year set_month set_date set_day set_hour set_minute set_second set_millisecond set_quarter set_iso_weekday
set_day_of_year set_iso_week set_week is_before is_after is_same is_same_or_before is_same_or_after is_before_unit
is_after_unit is_same_unit is_same_or_before_unit is_same_or_after_unit is_between from_time to_time from_now to_now
calendar clamp""".split()

STATIC_METHODS = """now parse parse_format parse_batch parse_format_batch format_batch from_array from_unix_ms from_unix
from_datetime duration min max from_milliseconds from_seconds from_minutes from_hours from_days from_weeks from_months
from_years""".split()

DURATION_METHODS = """from_milliseconds from_seconds from_minutes from_hours from_days from_weeks from_months from_years
as_milliseconds as_seconds as_minutes as_hours as_days as_weeks as_months as_years negate abs humanize add
subtract""".split()


@pytest.mark.parametrize("cls, names", [(T, TIME_METHODS), (varneltime.varnel_duration, DURATION_METHODS)])
def test_method_tables_in_order(cls, names):
    assert [n for n in vars(cls) if not n.startswith("__")] == names
    for name in names:
        sig = getattr(cls, name).__text_signature__
        assert sig.startswith("(" if name in STATIC_METHODS else "($self")


# Regression cases found by review under the sanitizer build: an item's __index__ that
# changes the list being converted must not leave the conversion reading freed items.
# With the interpreter lock the call reads the list as it is at each item; without it
# the call reads a snapshot of the list taken as it starts (docs/decisions/free-threading.md).
def test_int_list_changed_by_an_item_while_converting():
    class Grow:
        def __index__(self):
            items.clear()
            items.extend(range(10_000))
            return 2024

    class Shrink:
        def __index__(self):
            del items[1:]
            return 0

    free_threaded = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
    items = [Grow(), 5, 6]
    if free_threaded:
        assert T.from_array(items, None).to_array() == [2024, 5, 6, 0, 0, 0, 0]
    else:
        with pytest.raises(ValueError, match="^Invalid components: expected 1..=7 items, got 10000"):
            T.from_array(items, None)
    assert len(items) == 10_000
    items = [Shrink(), 10**6 + 12345, 7]
    assert T.format_batch(items, "YYYY", None, None) == ["1970"] * (3 if free_threaded else 1)
    assert len(items) == 1


# The class dict holds static methods as plain functions (no staticmethod
# wrapper), so that the interpreter can specialise the lookup and the call.
@pytest.mark.parametrize("name", STATIC_METHODS)
def test_static_methods_take_no_receiver(name):
    cls = varneltime.varnel_duration if name.startswith("from_") and name not in vars(T) else T
    fn = vars(cls)[name]
    assert fn.__self__ is None and fn.__name__ == name
    assert getattr(cls, name) is fn
    t = T.from_unix_ms(0, None)
    instance = t if cls is T else t.duration(1, None)
    assert getattr(instance, name) is fn  # no binding to the instance either


def test_static_method_called_on_instance_with_keywords():
    t = T.from_unix_ms(0, "Asia/Tokyo")
    assert t.from_unix_ms(unix_ms=5, timezone=None).unix_ms() == 5
    with pytest.raises(TypeError, match=r"^VarnelTime.parse\(\) missing 1 required positional argument: 'timezone'$"):
        t.parse("2024-01-01")

