"""The one table that `make bench` prints."""

from dataclasses import dataclass


@dataclass
class Row:
    name: str
    measured: str
    against: str
    ratio: str
    target: str = ""
    met: bool | None = None   # None: no target, the row is for information


HEADER = ("measurement", "funSifta", "against", "ratio", "target", "met")


def cells(row):
    met = "" if row.met is None else ("yes" if row.met else "NO")
    return (row.name, row.measured, row.against, row.ratio, row.target, met)


def render(rows):
    """Markdown table text, columns padded so it reads as-is in a terminal."""
    body = [HEADER] + [cells(r) for r in rows]
    widths = [max(len(line[i]) for line in body) for i in range(len(HEADER))]

    def line(values):
        return "| " + " | ".join(v.ljust(w) for v, w in zip(values, widths, strict=True)) + " |"

    rule = "|" + "|".join("-" * (w + 2) for w in widths) + "|"
    return "\n".join([line(body[0]), rule] + [line(v) for v in body[1:]])
