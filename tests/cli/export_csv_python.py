#!/usr/bin/env python3
"""The export file as another program's CSV reader sees it.

A demo year gets customer names that break naive CSV (a ';' with quotes inside, a leading quote,
a line break, blanks at the ends) through zmena-zaznamu from a file that Python's csv module
wrote. `export-faktur --output` must then give a file that Python's csv module reads, strictly,
with 19 fields in every row and the values of the table (as `table dump` shows them);
`--output -` gives the same bytes on standard output and the report on standard error, and the
report without --output keeps the names as they are.

Usage: export_csv_python.py PATH-TO-davkovna-cli
"""

import csv
import io
import subprocess
import sys
import tempfile
from decimal import ROUND_HALF_EVEN, Decimal
from pathlib import Path

HEADER = ("Doklad;KUhradeSDP;Proplatit;Zaklad_0;Zaklad_1;DPH_1;DPH_2;Zaklad_2;DPH_3;Zaklad_3;"
          "DPH_4;Zaklad_4;DPH_5;Zaklad_5;DPH_6;Zaklad_6;PriUhrZbyv;O_NazevOb;UDoklad").split(";")
HOSTILE = ['Firma; "Nová" s.r.o.', '"Uvozovka na začátku', "Řádek\r\ndruhý; a dost",
           "  mezery na krajích  "]


def run(cli, *args, check=True):
    done = subprocess.run([cli, *args], capture_output=True)
    if check and done.returncode != 0:
        sys.exit(f"{args} ended with {done.returncode}: {done.stderr.decode()}")
    return done


def rows_of(text):
    return list(csv.reader(io.StringIO(text, newline=""), delimiter=";", strict=True))


def money(text):
    """The dump's double as the export prints it: to 4 places, then to 2, halves to even."""
    value = Decimal(text.replace(",", ".")).quantize(Decimal("0.0001"), ROUND_HALF_EVEN)
    return value.quantize(Decimal("0.01"), ROUND_HALF_EVEN)


def main():
    cli = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        root = str(Path(folder) / "data")
        run(cli, "demo", root, "--invoices", "25", "--seed", "3")
        where = ["--root", root, "--agenda", "NOVAK", "--year", "2026"]

        dump = rows_of(run(cli, *where, "table", "dump", "VFaktury").stdout.decode())
        fields = {name: i for i, name in enumerate(dump[0])}
        live = [row for row in dump[1:] if row[fields["FlagDel"]] != "True"]
        assert len(live) >= len(HOSTILE), len(live)

        changes = Path(folder) / "names.csv"
        with open(changes, "w", encoding="utf-8", newline="") as out:
            writer = csv.writer(out, delimiter=";", lineterminator="\r\n")
            writer.writerow(["Doklad", "O_NazevOb"])
            for row, name in zip(live, HOSTILE):
                writer.writerow([row[fields["Doklad"]], name])
        run(cli, *where, "zmena-zaznamu", "VFaktury", "--klicu", "1", "--rok", str(changes))

        dump = rows_of(run(cli, *where, "table", "dump", "VFaktury").stdout.decode())
        table = {row[fields["Doklad"]]: row for row in dump[1:]
                 if row[fields["FlagDel"]] != "True"}
        names = {row[fields["O_NazevOb"]] for row in table.values()}
        assert all(name in names for name in HOSTILE), names

        exported = Path(folder) / "faktury.csv"
        report = run(cli, *where, "export-faktur", "--output", str(exported), "--decimal", ".",
                     "--bom")
        data = exported.read_bytes()
        rows = rows_of(data.decode("utf-8-sig"))
        assert rows[0] == HEADER, rows[0]
        assert len(rows) - 1 == len(table), (len(rows), len(table))
        for row in rows[1:]:
            assert len(row) == 19, row
            stored = table[row[0]]
            for column, name in enumerate(HEADER[1:17], start=1):
                assert Decimal(row[column]) == money(stored[fields[name]] or "0"), (name, row)
            assert row[17] == stored[fields["O_NazevOb"]], row
            assert row[18] == stored[fields["UDoklad"]], row
        assert report.stdout == b"", report.stdout
        assert report.stderr.decode().strip() == f"Nalezeno: {len(table)}", report.stderr

        to_stdout = run(cli, *where, "export-faktur", "--output", "-", "--decimal", ".", "--bom")
        assert to_stdout.stdout == data
        assert to_stdout.stderr == report.stderr

        # The report is what the log pane shows: the names as they stand, not quoted.
        shown = run(cli, *where, "export-faktur", "--decimal", ".").stdout.decode()
        assert ';Firma; "Nová" s.r.o.;' in shown, shown
    print(f"OK: {len(rows) - 1} rows of 19 fields")


if __name__ == "__main__":
    main()
