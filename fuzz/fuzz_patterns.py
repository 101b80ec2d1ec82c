"""Fuzzes the two token languages with random patterns: format, parse_format,
parse_format_batch, format_locale and format_batch.

Each call must return or raise ValueError (the arguments here are always of the right
type); parsed values must be valid, single and batch forms must agree, and text written
by a pattern that holds a full date, time and offset must parse back to the instant.

    bash fuzz/run.sh patterns 600
"""

import os
import sys

import atheris

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
with atheris.instrument_imports():
    from common import LOCALES, T, Texts, check_time, expected_zone, outcome, wall_ms

FULL = ["YYYY-MM-DDTHH:mm:ss.SSSZ", "YYYY-MM-DD HH:mm:ss.SSS ZZ", "DD/MM/YYYY hh:mm:ss A Z", "dddd, MMMM DD YYYY HH:mm Z",
        "ddd MMM DD YYYY hh:mm a ZZ"]


def pattern(tx):
    fdp = tx.fdp
    k = fdp.ConsumeIntInRange(0, 3)
    if k == 0:
        return fdp.PickValueInList(FULL + ["YYYY-MM-DD", "DD/MM/YY", "HH:mm", "hh:mm A", "%j %%", "%", "[at] A"])
    return tx.text(10)


def check_format(tx):
    t, p = tx.time(), pattern(tx)
    got = outcome(t.format, p)
    if got[0] == "ok":
        assert isinstance(got[1], str)
        if "%" not in p:
            assert got[1].isascii() or not p.isascii(), (p, got)
    else:
        assert got[1] is ValueError, got
    # The locale renderer takes any pattern; the batch form gives the same text.
    locale = tx.fdp.PickValueInList(LOCALES + [None])
    one = outcome(t.format_locale, p, locale)
    many = outcome(T.format_batch, [t.unix_ms()], p, t.timezone(), locale)
    if one[0] == "ok":
        assert many == ("ok", [one[1]]), (p, one, many)
    else:
        assert one[1] is ValueError and one[2].startswith("Invalid timestamp (ms): "), one
        assert many == one, (one, many)


def check_round_trip(tx):
    t = tx.time()
    p = tx.fdp.PickValueInList(FULL)
    text = outcome(t.format, p)
    if text[0] == "error":
        assert text[2].startswith("Invalid timestamp (ms): "), text
        return
    back = outcome(T.parse_format, text[1], p, t.timezone())
    year, arr = t.year(), t.to_array()
    if back[0] == "ok":
        check_time(back[1], t.timezone())
    # Exact when the text holds the year in four digits, the seconds and the milliseconds,
    # and the offset is a whole number of minutes.
    if "SSS" in p and 0 <= year <= 9999:
        if wall_ms(arr) - t.unix_ms() == t.utc_offset() * 60_000:
            assert back[0] == "ok" and back[1].unix_ms() == t.unix_ms(), (text, p, back)


def check_parse_format(tx):
    fdp = tx.fdp
    p = pattern(tx)
    if fdp.ConsumeBool():
        base = outcome(tx.time().format, p)
        text = base[1] if base[0] == "ok" else tx.text()
        if text and fdp.ConsumeBool():
            i = fdp.ConsumeIntInRange(0, len(text) - 1)
            text = text[:i] + tx.text(2) + text[i + 1:]
    else:
        text = tx.text()
    zone = tx.zone()
    want_zone = expected_zone(zone)
    one = outcome(T.parse_format, text, p, zone)
    many = outcome(T.parse_format_batch, [text], p, zone)
    if want_zone is None:
        assert one == many == ("error", ValueError, f"Invalid timezone: {zone}"), (one, many)
        return
    if one[0] == "ok":
        check_time(one[1], want_zone)
        assert many == ("ok", [one[1].unix_ms()]), (one, many)
    else:
        assert one[1] is ValueError, one
        assert many == one, (one, many)
        msg = one[2]
        assert msg.startswith("Local time ") or msg == "Date arithmetic overflow" or \
            msg == f"Invalid date input: {text} (format: {p})", (msg, text, p)


CHECKS = [check_format, check_round_trip, check_parse_format, check_parse_format]


def test_one_input(data):
    fdp = atheris.FuzzedDataProvider(data)
    fdp.PickValueInList(CHECKS)(Texts(fdp))


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
