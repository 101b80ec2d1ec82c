"""Mail timestamps on the reader's clock: varneltime beside the standard library.

The Date headers of a small inbox come in through `email.utils`, which gives
aware `datetime` objects with a fixed offset and no zone name. Each becomes a
`varnel_time` read in the reader's zone (`from_datetime` with a timezone),
the inbox is listed newest first with f-string patterns, and the newest
message goes back out as a `datetime` (`to_datetime`) for code that wants one.
An unknown zone is checked against `supported_timezones()` and answered with
the nearest names.

    python3 examples/inbox_times.py [--zone Asia/Tokyo]
"""
import argparse
import copy
import dataclasses
import difflib
import email.utils
import sys

import varneltime

T = varneltime.varnel_time

INBOX = [
    ("Ana", "Quarterly numbers", "Tue, 05 Mar 2024 08:30:00 -0500"),
    ("Bruno", "Lunch?", "Tue, 05 Mar 2024 13:05:27 +0100"),
    ("Chen", "Flight details", "Wed, 06 Mar 2024 07:45:00 +0800"),
    ("Dara", "Re: Lunch?", "Tue, 05 Mar 2024 12:10:00 +0000"),
    ("Eve", "Night deploy", "Sat, 30 Mar 2024 23:59:59 -0700"),
]


@dataclasses.dataclass(frozen=True)
class Message:
    sender: str
    subject: str
    header: str
    received: varneltime.varnel_time


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--zone", default="Europe/Paris", help="the reader's IANA zone")
    zone = parser.parse_args().zone
    zones = varneltime.supported_timezones()
    if zone not in zones:
        near = difflib.get_close_matches(zone, zones, n=3)
        sys.exit(f"Unknown zone {zone!r}; did you mean: {', '.join(near) or 'UTC'}?")

    inbox = [Message(sender, subject, header, T.from_datetime(email.utils.parsedate_to_datetime(header), zone))
             for sender, subject, header in INBOX]
    inbox.sort(key=lambda m: m.received.unix_ms(), reverse=True)
    print(f"Inbox on the clock of {zone}:")
    for m in inbox:
        print(f"  {m.received:ddd DD MMM HH:mm:ss Z}  {m.sender:<6} {m.subject:<18} ({m.header})")

    newest = inbox[0]
    archived = copy.deepcopy(newest)  # a frozen dataclass holding a value copies as any other
    moved = dataclasses.replace(newest, received=newest.received.add(1, "day"))
    print(f"Newest as a datetime: {newest.received.to_datetime()!r}")
    print(f"Archived copy holds the same value: {archived.received is newest.received}; "
          f"snoozed a day: {moved.received:YYYY-MM-DD HH:mm Z}")


if __name__ == "__main__":
    main()
