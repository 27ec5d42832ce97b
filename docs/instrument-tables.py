#!/usr/bin/env python3
"""Writes the C reference's pages of instrument facts (model ratings, status register bits) from
the emulator's tables, so that the ranges and bits the reference quotes have one source.

    docs/instrument-tables.py SOURCE_DIR OUTPUT_DIR

The emulator (sim/) models the HLX-110 to HLX-160: sim/model_table.cpp holds each model's ratings
and sim/status_system.h the bits of its status registers. Each page is a Markdown file that
Doxygen reads next to include/halvx.h.
"""
from __future__ import annotations

import re
import sys
from pathlib import Path
from typing import Dict, List, Tuple

MODEL_HEADER = Path("sim/model_table.h")
MODEL_TABLE = Path("sim/model_table.cpp")
STATUS_HEADER = Path("sim/status_system.h")

# The columns of the ratings, by the field of the emulator's record that holds them.
RATING_COLUMNS = (
    ("ratedVoltage", "Voltage level, triggered voltage level", "V"),
    ("ratedCurrent", "Current limit, triggered current limit", "A"),
    ("ovpMax", "OVP limit", "V"),
    ("ocpMax", "OCP limit", "A"),
)

# The registers whose bits the emulator names, by the prefix of its constants.
REGISTERS = (
    ("Oper", "Operation register",
     "halvx_GetCondition2, halvx_GetEvent3, halvx_GetEvent2 and halvx_SetEvent2; per output "
     "halvx_GetCondition, halvx_GetEvent, halvx_GetEnable and halvx_SetEnable"),
    ("Ques", "Questionable register",
     "halvx_GetProperty7, halvx_GetProperty9, halvx_GetEnable2 and halvx_SetEnable2; per output "
     "halvx_GetProperty5, halvx_GetProperty6, halvx_GetProperty4 and halvx_SetProperty4"),
    ("Esr", "Standard event status register", "halvx_GetEvent4, halvx_GetEnable3 and halvx_SetEnable3"),
    ("Stb", "Status byte", "halvx_GetCondition3, halvx_GetEnable4 and halvx_SetEnable4"),
)


class TableError(Exception):
    """The emulator's source no longer has the shape this script reads."""


def _number(text: str) -> str:
    """A rating as the reference writes it: the shortest form (18, 2.475)."""
    return f"{float(text):g}"


def read_ratings(source: Path) -> List[Dict[str, str]]:
    """The model table, one dict per model from field name to its text, in the table's order."""
    header = (source / MODEL_HEADER).read_text()
    struct = re.search(r"struct ModelRating \{(.*?)\};", header, re.S)
    if not struct:
        raise TableError(f"{MODEL_HEADER}: no struct ModelRating")
    fields = re.findall(r"^\s*[\w:]+\s+(\w+);", struct.group(1), re.M)
    missing = [name for name, _, _ in RATING_COLUMNS if name not in fields] + (["name"] if "name" not in fields else [])
    if missing:
        raise TableError(f"{MODEL_HEADER}: ModelRating has no field {', '.join(missing)}")
    models = []
    for row in re.findall(r"\{\s*(\"[^{}]*?)\}", (source / MODEL_TABLE).read_text()):
        values = [v.strip().strip('"') for v in row.split(",")]
        if len(values) != len(fields):
            raise TableError(f"{MODEL_TABLE}: row {{{row}}} has {len(values)} values for {len(fields)} fields")
        models.append(dict(zip(fields, values)))
    if not models:
        raise TableError(f"{MODEL_TABLE}: no model rows")
    for model in models:
        for name, _, _ in RATING_COLUMNS:
            model[name] = _number(model[name])
    return models


def rating_rows(models: List[Dict[str, str]]) -> List[str]:
    """One Markdown table row per model: | HLX-110 | 0 to 18 V | 0 to 10 A | ... |."""
    return ["| " + " | ".join([m["name"]] + [f"0 to {m[f]} {unit}" for f, _, unit in RATING_COLUMNS]) + " |"
            for m in models]


def read_status_bits(source: Path) -> Dict[str, List[Tuple[int, int, str]]]:
    """Register prefix -> (bit, value, meaning) for every bit the emulator names."""
    text = (source / STATUS_HEADER).read_text()
    found: Dict[str, List[Tuple[int, int, str]]] = {prefix: [] for prefix, _, _ in REGISTERS}
    for prefix, name, value in re.findall(
            r"inline constexpr std::uint(?:8|16)_t k(Oper|Ques|Esr|Stb)(\w+) = (0x[0-9A-Fa-f]+);", text):
        mask = int(value, 16)
        if mask == 0 or mask & (mask - 1):
            raise TableError(f"{STATUS_HEADER}: k{prefix}{name} is not one bit")
        meaning = re.sub(r"(?<!^)(?=[A-Z])", " ", name).lower()
        found[prefix].append((mask.bit_length() - 1, mask, meaning))
    for prefix, title, _ in REGISTERS:
        if not found[prefix]:
            raise TableError(f"{STATUS_HEADER}: no bits of the {title.lower()}")
        found[prefix].sort()
    return found


def model_ratings_page(models: List[Dict[str, str]]) -> str:
    head = "| Model | " + " | ".join(title for _, title, _ in RATING_COLUMNS) + " |"
    lines = [
        "# Model ratings {#model_ratings}",
        "",
        "What each model accepts. The driver sends every setting as it is; the supply refuses a value",
        "outside its range with the SCPI error -222 \"Data out of range\" and keeps its setting. With the",
        "QueryInstrStatus option on, the call that sent the value then returns",
        "HALVX_ERROR_INSTRUMENT_STATUS; with it off (the default) the call succeeds and the error waits",
        "in the instrument's error queue for halvx_error_query. At run time halvx_QueryVoltageLevelMax",
        "and halvx_QueryCurrentLimitMax read the first two maxima of the connected model.",
        "",
        head,
        "|---" * (len(RATING_COLUMNS) + 1) + "|",
        *rating_rows(models),
        "",
        "The triggered voltage level and current limit (halvx_ConfigureTriggeredVoltageLevel,",
        "halvx_ConfigureTriggeredCurrentLimit) have the ranges of the voltage level and current limit.",
        "halvx-sim emulates the same ratings (`--model`).",
        "",
    ]
    return "\n".join(lines)


def status_bits_page(bits: Dict[str, List[Tuple[int, int, str]]]) -> str:
    lines = [
        "# Status register bits {#status_bits}",
        "",
        "The bits the supplies use in their status registers; the others stay 0. An event register",
        "collects the condition bits that came on since it was last read (reading clears it); its",
        "enable register selects the events that set the register's summary bit in the status byte.",
        "",
    ]
    for prefix, title, functions in REGISTERS:
        lines += [f"## {title}", "", f"Read and written with {functions}.", "",
                  "| Bit | Value | Meaning |", "|---|---|---|"]
        lines += [f"| {bit} | {mask} | {meaning} |" for bit, mask, meaning in bits[prefix]]
        lines.append("")
    return "\n".join(lines)


def main(argv: List[str]) -> int:
    if len(argv) != 3:
        print("usage: docs/instrument-tables.py SOURCE_DIR OUTPUT_DIR", file=sys.stderr)
        return 2
    source, out = Path(argv[1]), Path(argv[2])
    try:
        pages = {"model-ratings.md": model_ratings_page(read_ratings(source)),
                 "status-bits.md": status_bits_page(read_status_bits(source))}
    except (OSError, TableError) as e:
        print(f"instrument-tables: {e}", file=sys.stderr)
        return 1
    out.mkdir(parents=True, exist_ok=True)
    for name, text in pages.items():
        (out / name).write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
