#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: the test fixtures and the log shapes that have
broken line readers and scanners before. Run from anywhere; it rewrites fuzz/corpus/*/seed-*."""
from pathlib import Path

here = Path(__file__).resolve().parent
root = here.parent


def event(time, text):
    return b"> Jun 14 " + time + b" Nd1  " + text + b"\r\n"


sample = (root / "samples" / "BW.LOG").read_bytes()
every_event = (
    b"---------- Board up, 14 Jun 1991\r\n"
    + event(b"09:12:00", b"Ada Quill on-line at 2400 baud")
    + event(b"09:14:00", b"Upload of C:\\UPLOADS\\ADVENT.ZIP")
    + event(b"09:25:00", b"Download of D:\\FILES\\NEWS.TXT")
    + event(b"09:30:00", b"Message #14 posted in area: General")
    + event(b"09:31:00", b"Message #9 deleted")
    + event(b"09:37:00", b"User off-line")
    + b"  (line noise)\r\n"
    + event(b"10:40:00", b"Sam Birch on-line at 0 baud")
    + event(b"10:40:00", b"Name not in user file")
    + event(b"11:20:00", b"Shell to DOS")
    + event(b"11:45:00", b"User off-line")
    + event(b"23:50:00", b"Ada Quill on-line at 2400 baud")
)


def line_of(length):
    text = b"> Jun 14 09:12:00 Nd1  " + b"Long Name on-line at 2400 baud "
    return (text + b"x" * length)[:length] + b"\r\n" + event(b"09:20:00", b"User off-line")


logs = {
    "sample": sample,
    "every-event": every_event,
    "empty": b"",
    "nul-bytes": event(b"09:12:00", b"Ada\0Quill on-line at 24\x0000 baud") + b"\0\0\r\0\r\n",
    "lone-cr": b"abc\rdef\r\r\r" + event(b"09:12:00", b"Bo on-line at 300 baud") + b"\r",
    "lf-cr-pairs": b"abc\n\rdef\r\n\n\n" + event(b"09:12:00", b"Al\n\rEx on-line at 1200 baud")
    + b"\n\r\n\r",
    "ctrl-z-middle": sample[: len(sample) // 2] + b"\x1a" + sample[len(sample) // 2 :],
    "ctrl-z-first": b"\x1a" + sample,
    "no-final-cr": every_event.rstrip(b"\r\n"),
    "block-multiple": (b"x" * 126 + b"\r\n") * 2,
    "line-254": line_of(254),
    "line-255": line_of(255),
    "line-256": line_of(256),
    "line-100000": line_of(100000),
    "logon-phrase-before-column-25": b"> Jun 14 09:12:00 on-line at 2400 baud\r\n"
    + b"> on-line at\r\n" + event(b"09:13:00", b"User off-line"),
    "logon-without-at": event(b"09:12:00", b"Ada Quill on-line at2400baud")
    + event(b"09:13:00", b"User off-line"),
    "logon-without-baud": event(b"09:12:00", b"Ada Quill on-line at 2400")
    + event(b"09:12:00", b"Bob at home on-line at 9600 bps"),
    "transfer-without-backslash": event(b"09:14:00", b"Upload of ADVENT.ZIP")
    + event(b"09:15:00", b"Download of")
    + event(b"09:16:00", b"Upload of C:\\")
    + event(b"09:17:00", b"Download"),
    "posted-hash-after-phrase": event(b"09:30:00", b"Message posted #14 in area: General")
    + event(b"09:31:00", b"posted")
    + event(b"09:32:00", b"Message #1 posted in area:"),
    "deleted-hash-after-phrase": event(b"09:30:00", b"Message deleted #9")
    + event(b"09:31:00", b"deleted #")
    + b"#>deleted\r\n",
    "times-out-of-range": b"> Jun 14 99999:00 Nd1  Ada on-line at 2400 baud\r\n"
    + b"> Jun 14 -9999:99 Nd1  User off-line\r\n"
    + b"> Jun 14 9e9:00 Nd1  Bo on-line at 300 baud\r\n"
    + b"> Jun 14 1.5E+:00 Nd1  User off-line\r\n"
    + b"> Jun 14 32768:32768 Nd1  User off-line\r\n",
    "names-with-escapes": event(b"09:12:00", b"\x1b[2J\x1b[31mEvil\x1b]0;title\x07 on-line at 2400 baud")
    + event(b"09:13:00", b"Upload of C:\\\x1b[5mBLINK.ZIP")
    + event(b"09:14:00", b"User off-line")
    + event(b"09:15:00", b"Form\x0cFeed\x0b\x1c\x1d\x1e\x1f\t on-line at 0 baud")
    + event(b"09:16:00", b"User off-line"),
    "only-markers": b">\r\n" * 64 + b">",
    "logoffs-in-a-row": event(b"09:37:00", b"User off-line") * 300,
    "every-phrase-on-one-line": event(
        b"09:12:00", b"X #1 posted deleted Upload Download DOS Name not in user on-line at 0 baud"
        b" User off-line : \\F"
    ),
}

letter_lines = {
    "empty": b"",
    "screen": b"S",
    "keep-screen": b"ns",
    "keep": b"N",
    "file": b"freport.txt",
    "keep-device-path": b"NDC:\\SUM\\DAY.TXT",
    "file-leading-blank": b"F REPORT.TXT",
    "printer-word": b"printer",
    "file-screen-device": b"FSCRN:",
    "keep-blank-s": b"N S",
    "unknown-letter": b"X",
    "file-alone": b"F",
    "two-n": b"NN",
    "tab-first": b"\tS",
    "trailing-blanks": b"   Fname.txt   ",
    "accented": b"f\x84\x94\x81\x82\xa4\x86\x87\x85\x8a\x93.txt",
    "serial": b"NFCOM1:9600,N,8,1",
    "control-bytes": b"F\x1b[2J\x0c\x07\x0d\x0a.TXT",
    "long": b"F" + b"A" * 300,
}


def arguments(*parts):
    """A command line of several arguments: the target splits its input at NUL bytes."""
    return b"\0".join(parts)


letter_lines.update({
    "log-archive-name": arguments(b"--log", b"BW140691.LOG", b"NS"),
    "log-standard-input-and-date": arguments(b"--log=-", b"--date", b"1991-06-14", b"FR.TXT"),
    "quiet-screen": arguments(b"-q", b"S"),
    "quiet-screen-device": arguments(b"--quiet", b"NFSCRN:"),
    "json": arguments(b"--json", b"-", b"FNULL:"),
    "options-ended": arguments(b"--", b"-q", b"--help"),
    "option-after-letters": arguments(b"S", b"-q"),
    "unknown-option": b"-n",
    "grouped-options": b"-qh",
    "value-missing": b"--log",
    "value-empty": arguments(b"--date=", b"S"),
    "value-not-taken": b"--quiet=yes",
    "help-among-faults": arguments(b"--frob", b"--log", b"--help"),
    "date-no-day": arguments(b"--date", b"1991-02-29"),
    "date-out-of-range": arguments(b"--date", b"2080-01-01"),
    "archive-name-no-day": arguments(b"--log", b"old/bw310691.log"),
    "blank-after-n": arguments(b"N", b"S"),
    "empty-arguments": arguments(b"", b"", b"S"),
})


def write(target, name, data):
    path = here / "corpus" / target / ("seed-" + name)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


for name, data in logs.items():
    write("log_reader", name, data)
    write("whole_run", name, data)
for name, data in letter_lines.items():
    write("command_line", name, data)
