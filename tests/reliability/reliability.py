#!/usr/bin/env python3
"""Kill and contention tests of the writing commands of davkovna-cli on a demo year.

  reliability.py kill --cli PROGRAM --probe PROBE [--kills N] [--seed S] [--only OP,...]
      (OP a name of the OPERATIONS table or a pattern: --only 'undo-*')
      Runs each writing operation on a copy of a demo year and kills it with SIGKILL at a random
      moment (sometimes once more while it is run again), then checks the data left behind and
      runs it again to the end:
        - every table file passes SQLite's integrity check, opens in the engine, and neither an
          engine lock nor a SQLite write lock is left held (reliability-probe);
        - every row the run touched is wholly as it was or wholly as an undisturbed run leaves
          it; every row it added is one an undisturbed run adds;
        - the run again ends with exactly the result of an undisturbed run: the same rows, no
          credit note, internal document or payment twice, the same exit status, no journal
          left;
        - document numbers: a number the series handed out for a document that a kill kept
          from being stored stays used (the series tables write it at once, as Money S3 does),
          or is freed again when the next run takes the unfinished document back (a freed
          number no document bears); so the numbers of the finished data may skip such numbers,
          one per kill at most, but
          each number stands on one document only and follows the series' own order (freed
          numbers first, barred ones skipped). Rows are compared with the numbers replaced by
          their order in the run;
        - the agenda's run journal passes SQLite's integrity check after every kill;
        - the undo (`undo`, after a real run of an operation): an undisturbed undo leaves the
          tables as they were before the undone run (the series' counters and freed numbers
          apart); a killed undo leaves each row wholly as it was or wholly reverted; the undo
          run again ends as the undisturbed one, its journal marking the run undone and every
          change reverted, or, when the killed one had finished, says there is nothing to undo.
  reliability.py contention --cli PROGRAM --probe PROBE [--rounds N] [--sample N] [--only S,...]
      Runs two and three commands at once on one demo year (the same invoices, the same number
      series, an export beside a deletion; each writing operation beside the deletion and beside
      a neighbour that moves a field its filter reads: the variable symbol out of the range, the
      pre-posting code, the paid state; of those pairs a run takes --sample at random, 0 all;
      by hand: --rounds 10 --sample 0) and checks: every command ends within the engine's
      wait, with status 0 or with status 1 and a Czech message; no number is handed out twice;
      the data equal what the same commands leave when run one after the other (in the order
      the concurrent run's own reports imply); the table files are sound and hold no lock.

Prints its figures and exits 1 when any check failed. KILLTEST_KILLS and CONTENTION_ROUNDS in the
environment set the number of kills and of rounds, over the options (the long run:
KILLTEST_KILLS=1000); KILLTEST_SEED repeats a run.
"""

import argparse
import collections
import fnmatch
import itertools
import json
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

AGENDA = "NOVAK"
YEAR = "2026"
YEAR_DIR = f"Agenda.{AGENDA}/Rok.{YEAR}"
DATE = "2026-06-30"
INVOICES = 30
# Fields the operations fill from the clock.
CLOCK_FIELDS = {"DatVyst", "CasVyst", "DatPor", "TimPor"}
# Longest a command may take beside others: the engine waits up to 3 s for a busy file and a
# number allocation up to 2 s for its series, a few times over in one run at most.
HANG_LIMIT = 20


class Op:
    """A writing operation: its command, the commands that prepare its data, the number series
    it allocates from (None when it allocates none), and, for an operation that changes one row
    in independent steps of their own, the fields of each step: a run killed between two steps
    leaves each step's fields wholly old or wholly new."""

    def __init__(self, name, args, setup=(), series=None, steps=(), undoes=None):
        self.name, self.args, self.setup, self.series = name, list(args), list(setup), series
        self.steps = [set(step) for step in steps]
        # The undo of the run of the last setup command: `undoes` names the number series that
        # run allocated from. An undisturbed undo leaves the tables as they were before that
        # run, apart from those series' counters and freed numbers (an issued number comes back
        # as a freed one, the counter stays); its journal then marks the run undone and each
        # change reverted. "{run}" in the arguments stands for that run's number.
        self.undoes = tuple(undoes) if undoes is not None else None


CREDIT_NOTES = ["vystaveni-dobropisu", "--rada", "DBrrrr", "--datum", DATE]


def payments_off_by_one(tools, root):
    """Payment rows by bank or cash whose amounts differ from their movements by 1, as after a
    payment entered by hand: the rounding then sets them, a second write per document."""
    rows, _ = tools.state(root)
    lines = ["TypeHDokl;CisloHDokl;HRok;Poradi;Castka;CastkaVMU;Valuty"]
    for v in table_rows(rows, f"{YEAR_DIR}/Uhrady.dat").values():
        if v["HRok"] == "t:" + YEAR and v["TypeUDokl"] in ("t:B", "t:P"):
            amount = f"{float(v['Castka'][2:]) + 1:.2f}"
            lines.append(f"FV;{num(v['CisloHDokl'])};{YEAR};{num(v['Poradi'])};{amount};"
                         f"{amount};{amount}")
    path = os.path.join(root, "..", "uhrady.csv")
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return ["zmena-zaznamu", "Uhrady", "--klicu", "4", "--rok", path]


VYMAZANI = ["vymazani-faktur", "--confirm", "VYMAZAT"]
ZAPOCTY = ["vzajemne-zapocty", "--typ", "ZAP3", "--datum", DATE]
OPRAVA = ["oprava-faktury", "--zmena-predkontace", "ZMENA", "--zaokrouhleni"]
OPRAVA_STEPS = [{"PredKontac"}, {"Proplatit", "PriUhrZbyv"}]

# Every writing operation of the command line. A new one is a line here.
OPERATIONS = [
    Op("vymazani", VYMAZANI),
    Op("oprava", OPRAVA, steps=OPRAVA_STEPS),
    Op("oprava-vs", ["oprava-vs-faktury", "--prefix-allow", "FV", "--vs-from", "1"]),
    Op("korekce", ["korekce-faktury", "--limit", "5"]),
    Op("zaokrouhleni", ["zaokrouhleni-faktur", "--limit", "10"], setup=[payments_off_by_one]),
    Op("dobropisy", CREDIT_NOTES, series="DBrrrr"),
    Op("zapocty", ZAPOCTY, setup=[CREDIT_NOTES], series="IDrrrr"),
    Op("zmena", ["zmena-zaznamu", "VFaktury", "--klicu", "1", "--rok", "{changes}"]),
    Op("cislo", ["nove-cislo-dokladu", "--rada", "FVrrrr"], series="FVrrrr"),
    # The undo, of runs that delete rows (inserted again), insert documents with numbers (deleted,
    # numbers freed) and edit a row in two steps (reverted one by one, newest first).
    Op("undo-vymazani", ["undo"], setup=[VYMAZANI], undoes=()),
    Op("undo-dobropisy", ["undo"], setup=[CREDIT_NOTES], undoes=["DBrrrr"]),
    Op("undo-zapocty", ["undo", "{run}"], setup=[CREDIT_NOTES, ZAPOCTY], undoes=["IDrrrr"]),
    Op("undo-oprava", ["undo"], setup=[OPRAVA], undoes=(), steps=OPRAVA_STEPS),
]


# ---------------------------------------------------------------------------------------------
# Running the program and the probe


class Tools:
    def __init__(self, cli, probe):
        self.cli, self.probe = os.path.abspath(cli), os.path.abspath(probe)

    def command(self, root, args):
        return [self.cli, "--root", root, "--agenda", AGENDA, "--year", YEAR] + args

    def run(self, root, args, timeout=120):
        started = time.monotonic()
        done = subprocess.run(self.command(root, args), capture_output=True, text=True,
                              timeout=timeout, stdin=subprocess.DEVNULL)
        return done, time.monotonic() - started

    def state(self, root):
        """(rows, faults): rows {(file, row number): {field: value}} of every table file."""
        done = subprocess.run([self.probe, "check", root], capture_output=True, text=True,
                              timeout=120)
        rows = {}
        for line in done.stdout.splitlines():
            item = json.loads(line)
            rows[(item["t"], item["r"])] = item["v"]
        faults = [line for line in done.stderr.splitlines() if line.strip()]
        if done.returncode != 0 and not faults:
            faults = [f"reliability-probe skončil se stavem {done.returncode}"]
        return rows, faults


def other_files(root):
    """Files beside the table files (journals), relative to root; SQLite's own side files left
    out."""
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            # The run journal is an SQLite file too: a killed run leaves its -wal and -shm,
            # which the next run that writes takes up.
            if name.endswith((".dat", ".INI", "-wal", "-shm")):
                continue
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


# ---------------------------------------------------------------------------------------------
# The run journal


JOURNAL = f"Agenda.{AGENDA}/Davkovna-undo.sqlite"
# A change's undo_state in the journal.
REVERTED, KEPT = 2, 4
# What a run of the undo says when the run is undone already.
NOTHING_TO_UNDO = ("Žádný běh k vrácení", "už byl vrácen")


def journal(root):
    """(faults, {run: (state, Counter of its changes' undo_state)}) of the agenda's run journal
    as a run left it. It is read from a copy, so that reading neither recovers nor checkpoints
    the file that the next run takes up as a killed run left it."""
    path = os.path.join(root, JOURNAL)
    if not os.path.exists(path):
        return [], {}
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "deník.sqlite")
        for suffix in ("", "-wal"):
            if os.path.exists(path + suffix):
                shutil.copyfile(path + suffix, copy + suffix)
        db = sqlite3.connect(copy)
        try:
            check = [row[0] for row in db.execute("PRAGMA integrity_check")]
            faults = [] if check == ["ok"] else [f"deník běhů: integrity_check: {check}"]
            runs = {}
            # A run killed while it made the journal leaves the file without its tables; the
            # next run makes them.
            made = db.execute("SELECT count(*) FROM sqlite_schema WHERE name = 'runs'")
            if not faults and made.fetchone()[0]:
                runs = {run: (state, collections.Counter())
                        for run, state in db.execute("SELECT id, state FROM runs")}
                for run, undo_state, count in db.execute(
                        "SELECT run, undo_state, count(*) FROM changes GROUP BY run, undo_state"):
                    runs[run][1][undo_state] = count
        finally:
            db.close()
    return faults, runs


def content(rows, series):
    """The rows of every table by their values, row numbers left out (a row the undo inserts
    again gets a new one), the counters and freed numbers of `series` left out."""
    out = collections.Counter()
    for (t, _), v in rows.items():
        code = v.get("Rada", "t:")[2:]
        if code in series and t == f"{YEAR_DIR}/VolneCis.dat" and not num(v["Nenab"]):
            continue
        if code in series and t == f"{YEAR_DIR}/CisRady.dat":
            v = {f: value for f, value in v.items() if f != "Cislo"}
        out[(t, tuple(sorted(v.items())))] += 1
    return out


# ---------------------------------------------------------------------------------------------
# Number series


def table_rows(rows, file):
    return {r: v for (t, r), v in rows.items() if t == file}


def num(value):
    return int(value[2:])


class Series:
    """The allocation order of one series as the original data define it: the lowest freed
    number first, else the counter passed over barred numbers."""

    def __init__(self, original, code):
        self.code = code
        self.counter = None
        self.freed, self.barred = [], set()
        for v in table_rows(original, f"{YEAR_DIR}/CisRady.dat").values():
            if v["Rada"] == "t:" + code:
                self.counter = num(v["Cislo"])
        for v in table_rows(original, f"{YEAR_DIR}/VolneCis.dat").values():
            if v["Rada"] == "t:" + code:
                (self.barred.add if num(v["Nenab"]) else self.freed.append)(num(v["Cislo"]))
        self.freed.sort()

    def after(self, count):
        """(numbers handed out, counter, freed numbers left) after `count` allocations."""
        counter, freed, numbers = self.counter, list(self.freed), []
        for _ in range(count):
            if freed:
                number = freed.pop(0)
                if number >= counter:
                    counter = number + 1
            else:
                number = counter
                while number in self.barred:
                    number += 1
                counter = number + 1
            numbers.append(number)
        return numbers, counter, set(freed)

    @staticmethod
    def now(rows, code):
        counter = None
        for v in table_rows(rows, f"{YEAR_DIR}/CisRady.dat").values():
            if v["Rada"] == "t:" + code:
                counter = num(v["Cislo"])
        freed = {num(v["Cislo"]) for v in table_rows(rows, f"{YEAR_DIR}/VolneCis.dat").values()
                 if v["Rada"] == "t:" + code and not num(v["Nenab"])}
        return counter, freed


# Where a document keeps its series and its number within it.
NUMBER_FIELDS = [("Rada", "CisRada"), ("DRada", "DCislo")]


def documents(rows, original, code):
    """The documents added since `original` that took a number of series `code`:
    [(number, document number text, (file, row number), number field)]."""
    found = []
    for key, v in rows.items():
        if key in original:
            continue
        for series_field, number_field in NUMBER_FIELDS:
            if v.get(series_field) == "t:" + code and number_field in v:
                found.append((num(v[number_field]), v.get("Doklad", "t:")[2:], key,
                              number_field))
    return sorted(found)


def check_numbers(rows, original, series, low, high, faults, what):
    """The series' state and the added documents' numbers of `rows`: each number on one
    document, all in the series' order, the counter and freed numbers as after some count of
    allocations between low and high. Returns that count (None when none fits)."""
    docs = documents(rows, original, series.code)
    numbers = [d[0] for d in docs]
    if len(set(numbers)) != len(numbers):
        dup = sorted(n for n, c in collections.Counter(numbers).items() if c > 1)
        faults.append(f"{what}: číslo řady {series.code} na více dokladech: {dup}")
    texts = collections.Counter(d[1] for d in docs)
    for (t, r), v in rows.items():
        if (t, r) not in original and any((t, r) == d[2] for d in docs):
            continue
        doklad = v.get("Doklad", "t:")[2:]
        if doklad and doklad in texts and t.endswith(("VFaktury.dat", "IntDokl.dat")):
            faults.append(f"{what}: číslo dokladu {doklad} už nese jiný doklad ({t} {r})")
    for text, count in texts.items():
        if count > 1:
            faults.append(f"{what}: číslo dokladu {text} {count}krát")
    counter, freed = Series.now(rows, series.code)
    for count in range(max(low, len(numbers)), high + 1):
        handed, c, f = series.after(count)
        # A document a kill or an error left unfinished is taken back whole by the next run
        # (its unit of work): its number is then freed again. Such a number was handed out and
        # no document bears it.
        given_back = freed - f
        if c == counter and f <= freed and given_back <= set(handed) - set(numbers):
            if not set(numbers) <= set(handed):
                faults.append(f"{what}: čísla {numbers} nejsou z pořadí řady {handed}")
            return count
    faults.append(f"{what}: řada {series.code} (počítadlo {counter}, volná {sorted(freed)}) "
                  f"neodpovídá {len(numbers)} dokladům a {low} až {high} přidělením")
    return None


# ---------------------------------------------------------------------------------------------
# Comparing states


def normalise(rows, original, series):
    """Rows comparable between runs: the clock's fields left out, the document numbers a run
    allocated replaced by their order, the series' counter and freed numbers left out (checked
    apart). Returns ({key: row} for rows of the original, Counter of (file, row) added)."""
    replace, number_of = {}, {}
    if series:
        for order, (number, text, key, field) in enumerate(documents(rows, original,
                                                                      series.code)):
            token = f"<číslo {order}>"
            if text:
                replace[text] = token
            number_of[(key, field)] = token
    old, new = {}, collections.Counter()
    for key, v in rows.items():
        t = key[0]
        if series and t == f"{YEAR_DIR}/VolneCis.dat" and v.get("Rada") == "t:" + series.code:
            continue
        out = {}
        for field, value in v.items():
            if field in CLOCK_FIELDS:
                continue
            if (key, field) in number_of:
                value = number_of[(key, field)]
            elif value.startswith("t:"):
                for text, token in replace.items():
                    if text in value:
                        value = value.replace(text, token)
            out[field] = value
        if series and t == f"{YEAR_DIR}/CisRady.dat" and v.get("Rada") == "t:" + series.code:
            out.pop("Cislo", None)
        row = tuple(sorted(out.items()))
        if key in original:
            old[key] = row
        else:
            new[(t, row)] += 1
    return old, new


def describe(key, row):
    return f"{key[0]} řádek {key[1]}" if isinstance(key[1], int) else f"{key[0]}: {dict(row)}"


def compare_final(state, undisturbed, original, series, faults, what):
    s_old, s_new = normalise(state, original, series)
    u_old, u_new = normalise(undisturbed, original, series)
    for key in sorted(set(s_old) | set(u_old)):
        if s_old.get(key) != u_old.get(key):
            faults.append(f"{what}: {describe(key, ())} se liší od nerušeného běhu: "
                          f"{diff(s_old.get(key), u_old.get(key))}")
    extra, missing = s_new - u_new, u_new - s_new
    for (t, row), count in extra.items():
        faults.append(f"{what}: navíc {count}× nový řádek {t}: {short(row)}")
    for (t, row), count in missing.items():
        faults.append(f"{what}: chybí {count}× nový řádek {t}: {short(row)}")


def whole_steps(now, old, new, steps):
    """Whether each step's fields (and the other fields together) are wholly old or new."""
    if now is None or old is None or new is None or not steps:
        return False
    now, old, new = dict(now), dict(old), dict(new)
    rest = set(now) - set().union(*steps)
    for fields in steps + [rest]:
        part = {f: now.get(f) for f in fields}
        if part != {f: old.get(f) for f in fields} and part != {f: new.get(f) for f in fields}:
            return False
    return True


def compare_midway(state, undisturbed, original, series, faults, what, steps=()):
    """Every row of the original wholly old or wholly as the undisturbed run leaves it (for an
    operation of independent steps: each step's fields so); every added row one that the
    undisturbed run adds."""
    s_old, s_new = normalise(state, original, series)
    u_old, u_new = normalise(undisturbed, original, series)
    o_old, _ = normalise(original, original, series)
    for key in sorted(set(s_old) | set(o_old)):
        now = s_old.get(key)
        if now != o_old.get(key) and now != u_old.get(key) and \
                not whole_steps(now, o_old.get(key), u_old.get(key), steps):
            faults.append(f"{what}: {describe(key, ())} není ani původní, ani hotový: "
                          f"{diff(now, u_old.get(key))}")
    for (t, row), count in (s_new - u_new).items():
        faults.append(f"{what}: nový řádek {t}, který nerušený běh nezapíše ({count}×): "
                      f"{short(row)}")


def diff(a, b):
    if a is None or b is None:
        return "chybí" if a is None else "navíc"
    da, db = dict(a), dict(b)
    return ", ".join(f"{f}={da.get(f)!r}/{db.get(f)!r}" for f in sorted(set(da) | set(db))
                     if da.get(f) != db.get(f))


def short(row):
    text = ", ".join(f"{f}={v}" for f, v in row if v not in ("t:", "i:0", "r:0"))
    return text[:300]


# ---------------------------------------------------------------------------------------------
# The kill test


def changes_file(tools, root, work):
    """The record change's data: a new description for each invoice of the year."""
    path = os.path.join(work, "zmena.csv")
    if not os.path.exists(path):
        rows, _ = tools.state(root)
        lines = ["Doklad;Popis"]
        for v in table_rows(rows, f"{YEAR_DIR}/VFaktury.dat").values():
            doklad = v["Doklad"][2:]
            if doklad:
                lines.append(f"{doklad};Změněno dávkou {doklad}")
        with open(path, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
    return path


class Prepared:
    """An operation's starting data (a copy of the demo year with the setup commands run), what
    it holds, and what an undisturbed run leaves."""

    def __init__(self, tools, op, base, work):
        self.op = op
        self.root = os.path.join(work, f"start-{op.name}")
        shutil.copytree(base, self.root)
        for args in op.setup:
            if callable(args):
                args = args(tools, self.root)
            self.before, _ = tools.state(self.root)  # the data before the last setup command
            done, _ = tools.run(self.root, args)
            if done.returncode != 0:
                raise SystemExit(f"Příprava {op.name} selhala: {done.stderr}")
        changes = changes_file(tools, self.root, work)
        self.run = max(journal(self.root)[1], default=0)  # the newest run in the journal
        self.args = [a.replace("{changes}", changes).replace("{run}", str(self.run))
                     for a in op.args]
        self.original, faults = tools.state(self.root)
        if faults:
            raise SystemExit(f"Výchozí data {op.name} nejsou v pořádku: {faults}")
        self.series = Series(self.original, op.series) if op.series else None
        done_root = os.path.join(work, f"done-{op.name}")
        shutil.copytree(self.root, done_root)
        done, self.duration = tools.run(done_root, self.args)
        self.status = done.returncode
        self.lines = len(done.stdout.splitlines())
        self.done, faults = tools.state(done_root)
        faults += [f"nerušený běh: {f}" for f in self.check_undisturbed(done_root)]
        if faults:
            raise SystemExit(f"Nerušený běh {op.name}: {faults}\n{done.stderr}")
        self.files = other_files(done_root)
        self.changed = sum(1 for k in set(self.done) | set(self.original)
                           if self.original.get(k) != self.done.get(k))
        shutil.rmtree(done_root)

    def check_undisturbed(self, root):
        faults = []
        if self.series:
            docs = len(documents(self.done, self.original, self.series.code))
            count = check_numbers(self.done, self.original, self.series, docs, docs + 1, faults,
                                  "")
            self.allocations = count
        if self.op.undoes is not None:
            if self.status != 0:
                faults.append(f"vrácení skončilo se stavem {self.status}")
            before, after = content(self.before, self.op.undoes), \
                content(self.done, self.op.undoes)
            faults += [f"po vrácení navíc {c}× {t}: {short(row)}"
                       for (t, row), c in (after - before).items()][:10]
            faults += [f"po vrácení chybí {c}× {t}: {short(row)}"
                       for (t, row), c in (before - after).items()][:10]
            faults += journal_done(root, self.run, None)
            self.undone = journal(root)[1].get(self.run, (None, None))[1]
        return faults


def journal_done(root, run, expected):
    """Faults of the journal after an undo of `run` that ran to its end: the run marked undone,
    each change reverted or kept (its number kept by a document that stays) — and, given the
    undisturbed undo's counts, as many of each."""
    faults, runs = journal(root)
    state, changes = runs.get(run, (None, collections.Counter()))
    if state != "undone":
        faults.append(f"deník: běh {run} ve stavu {state}, ne undone")
    if set(changes) - {REVERTED, KEPT}:
        faults.append(f"deník: změny běhu {run} ve stavech {dict(changes)}")
    elif expected is not None and changes != expected:
        faults.append(f"deník: změny běhu {run} ve stavech {dict(changes)}, nerušené vrácení "
                      f"{dict(expected)}")
    return faults


def kill_trial(tools, prep, root, rng, kills_in_trial):
    """One trial: the operation killed `kills_in_trial` times, checked after each kill, then run
    to the end and checked. Returns (kills that landed, kills that left the work half done,
    faults)."""
    faults, landed, whole, midway = [], 0, 0, 0  # whole: runs that ended before their kill
    for attempt in range(kills_in_trial):
        process = subprocess.Popen(tools.command(root, prep.args), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if prep.lines and rng.random() < 0.5:
            # Among the writes: a report line stands before each document's changes.
            line = rng.randint(1, prep.lines)
            delay = rng.uniform(0, 0.005)
            moment = f"řádek {line} + {delay * 1000:.1f} ms"
            for _ in range(line):
                if not process.stdout.readline():
                    break
        else:
            delay = rng.uniform(0, prep.duration)
            moment = f"{delay:.3f} s"
        time.sleep(delay)
        killed = process.poll() is None
        if killed:
            process.send_signal(signal.SIGKILL)
            landed += 1
        else:
            whole += 1
        process.communicate(timeout=120)
        what = f"po zabití {attempt + 1} ({moment})"
        state, probe_faults = tools.state(root)
        probe_faults += journal(root)[0]
        faults += [f"{what}: {f}" for f in probe_faults]
        if not probe_faults:
            compare_midway(state, prep.done, prep.original, prep.series, faults, what,
                           prep.op.steps)
            now = normalise(state, prep.original, prep.series)
            midway += killed and now != normalise(prep.original, prep.original, prep.series) \
                and now != normalise(prep.done, prep.original, prep.series)
            if prep.series:
                check_numbers(state, prep.original, prep.series, 0,
                              (prep.allocations or 0) * (whole + 1) + landed, faults, what)
    # An undo that a kill did not stop in time (or that stopped it after marking the run
    # undone) leaves nothing to undo: the run again says so.
    undone = prep.op.undoes is not None and \
        journal(root)[1].get(prep.run, ("",))[0] == "undone"
    done, _ = tools.run(root, prep.args)
    what = "po doběhnutí"
    if undone:
        if done.returncode != 1 or not any(t in done.stderr for t in NOTHING_TO_UNDO):
            faults.append(f"{what}: běh je vrácen, přesto stav {done.returncode}: "
                          f"{done.stderr.strip()[-300:]}")
    elif done.returncode != prep.status:
        faults.append(f"{what}: stav {done.returncode}, nerušený běh {prep.status}: "
                      f"{done.stderr.strip()[-300:]}")
    if prep.op.undoes is not None:
        faults += [f"{what}: {f}" for f in journal_done(root, prep.run, prep.undone)]
    state, probe_faults = tools.state(root)
    faults += [f"{what}: {f}" for f in probe_faults]
    if not probe_faults:
        compare_final(state, prep.done, prep.original, prep.series, faults, what)
        if prep.series:
            # A run that ended before its kill allocated for itself (the number command each
            # time it runs); the count of documents is checked with the rows.
            check_numbers(state, prep.original, prep.series, prep.allocations or 0,
                          (prep.allocations or 0) * (whole + 1) + landed, faults, what)
    files = other_files(root)
    if files != prep.files:
        faults.append(f"{what}: soubory vedle tabulek {sorted(files)}, nerušený běh "
                      f"{sorted(prep.files)}")
    return landed, midway, faults


def demo(tools, work, seed):
    base = os.path.join(work, "demo")
    done = subprocess.run([tools.cli, "demo", base, "--invoices", str(INVOICES), "--seed",
                           str(seed)], capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise SystemExit(f"demo selhalo: {done.stderr}")
    return base


def kill_test(args, tools, work):
    rng = random.Random(args.seed)
    base = demo(tools, work, args.seed)
    ops = [op for op in OPERATIONS
           if not args.only or any(fnmatch.fnmatchcase(op.name, p) for p in args.only.split(","))]
    preps = []
    for op in ops:
        prep = Prepared(tools, op, base, work)
        print(f"{op.name}: nerušený běh {prep.duration:.2f} s, stav {prep.status}, "
              f"změněných řádků {prep.changed}", flush=True)
        preps.append(prep)
    kills, trials, failed, missed = 0, 0, 0, 0
    per_op = collections.defaultdict(lambda: [0, 0, 0])
    started = time.monotonic()
    while kills < args.kills:
        prep = preps[trials % len(preps)]
        trials += 1
        root = os.path.join(work, "trial")
        shutil.rmtree(root, ignore_errors=True)
        shutil.copytree(prep.root, root)
        # Now and then the run that mends a killed run is killed as well.
        chain = 2 if rng.random() < 0.25 else 1
        landed, midway, faults = kill_trial(tools, prep, root, rng, chain)
        if kills // 100 != (kills + landed) // 100:
            print(f"  … zabití {kills + landed}, selhání {failed + bool(faults)}, "
                  f"{time.monotonic() - started:.0f} s", flush=True)
        kills += landed
        missed += chain - landed
        per_op[prep.op.name][0] += landed
        per_op[prep.op.name][2] += midway
        if faults:
            failed += 1
            per_op[prep.op.name][1] += 1
            print(f"SELHÁNÍ {prep.op.name} (pokus {trials}):", flush=True)
            for fault in faults[:20]:
                print("   ", fault, flush=True)
            if args.keep:
                kept = os.path.join(work, f"selhani-{trials}-{prep.op.name}")
                shutil.copytree(root, kept)
                print("    data:", kept)
    for name, (k, f, m) in per_op.items():
        print(f"  {name}: zabití {k} (z nich {m} uprostřed práce), selhání {f}")
    print(f"Zabití: {kills} (ve {trials} pokusech; {missed}× běh skončil dřív), "
          f"selhání: {failed}, za {time.monotonic() - started:.0f} s")
    return failed == 0


# ---------------------------------------------------------------------------------------------
# The contention test


# Fields that hold a new row's own internal number or one of another new row: two processes
# draw them in whatever order they meet, so they are left out when comparing with a run one
# after the other (the numbers' uniqueness is checked apart).
INTERNAL_NUMBERS = {"Cislo", "ID", "DstID", "CisloUDokl"}
# What the engine or the system says in English; a refusal the user reads must be Czech.
NOT_CZECH = re.compile(r"database|locked|busy|sqlite|error|failed|permission", re.I)
EXPORT = ["export-faktur"]
REFUSALS = collections.Counter()  # the refusals' messages, numbers replaced by N


DELETION_MARKS = {"FlagDel", "Del"}


class Scenario:
    """Commands run at once on one year; `series`: the number series they share. `sampled`:
    one of the many pairs of an operation and a neighbour, of which a short run takes a few."""

    def __init__(self, name, commands, setup=(), series=None, sampled=False, written=()):
        self.name, self.commands, self.setup, self.series = name, commands, list(setup), series
        # `written`: the fields the neighbour writes, left out when new rows are compared (a
        # document made after the neighbour's walk went past the table's end keeps them as its
        # source had them, in either order of the two runs on its own source).
        self.sampled, self.written = sampled, set(written) | DELETION_MARKS




CISLO_DB = ["nove-cislo-dokladu", "--rada", "DBrrrr"]
SCENARIOS = [
    Scenario("2× dobropisy", [CREDIT_NOTES] * 2, series="DBrrrr"),
    Scenario("3× dobropisy", [CREDIT_NOTES] * 3, series="DBrrrr"),
    Scenario("2× zápočty", [ZAPOCTY] * 2, setup=[CREDIT_NOTES], series="IDrrrr"),
    Scenario("3× zápočty", [ZAPOCTY] * 3, setup=[CREDIT_NOTES], series="IDrrrr"),
    Scenario("export a výmaz", [EXPORT, ["vymazani-faktur", "--confirm", "VYMAZAT"]]),
    Scenario("2× číslo a dobropisy", [CISLO_DB, CISLO_DB, CREDIT_NOTES], series="DBrrrr"),
    Scenario("2× korekce a zaokrouhlení",
             [["korekce-faktury", "--limit", "5"], ["korekce-faktury", "--limit", "5"],
              ["zaokrouhleni-faktur", "--limit", "10"]], setup=[payments_off_by_one]),
    Scenario("2× výmaz", [["vymazani-faktur", "--confirm", "VYMAZAT"]] * 2),
    Scenario("předkontace + VS + změna záznamů",
             [["oprava-faktury", "--zmena-predkontace", "ZMENA"],
              ["oprava-vs-faktury", "--prefix-allow", "FV", "--vs-from", "1"],
              ["zmena-zaznamu", "VFaktury", "--klicu", "1", "--rok", "{changes}"]]),
]

# Each writing operation beside the deletion of the invoices it works on, and beside a neighbour
# that moves a field its filter reads (the variable symbol out of the range, the pre-posting
# code, the paid state) on every other invoice: a document the filter no longer selects when
# the operation holds it must be left, as one of the two serial orders leaves it.
KOREKCE = ["korekce-faktury", "--limit", "5"]
ZAOKROUHLENI = ["zaokrouhleni-faktur", "--limit", "10"]
OPRAVA_VS = ["oprava-vs-faktury", "--prefix-allow", "FV", "--vs-from", "1"]
ZMENA = ["zmena-zaznamu", "VFaktury", "--klicu", "1", "--rok", "{changes}"]
BESIDE_DELETION = [
    ("oprava", OPRAVA, (), None), ("oprava VS", OPRAVA_VS, (), None),
    ("korekce", KOREKCE, (), None), ("zaokrouhlení", ZAOKROUHLENI, [payments_off_by_one], None),
    ("dobropisy", CREDIT_NOTES, (), "DBrrrr"), ("zápočty", ZAPOCTY, [CREDIT_NOTES], "IDrrrr"),
    ("změna záznamů", ZMENA, (), None),
]
SYMBOLS = ["--vs-from", "2600000", "--vs-to", "2699999"]
# The neighbours are bulk runs themselves, which leave deleted documents alone: so a document
# changed after the neighbour moved it out of the filter matches neither order.
NEIGHBOURS = [
    ("VS mimo rozsah", OPRAVA_VS, SYMBOLS, {"VarSymbol", "CObjednavk"}),  # the number sans "FV"
    ("jiná předkontace", ["oprava-faktury", "--zmena-predkontace", "JINA"],
     ["--predkontace", "FVSluzby"], {"PredKontac"}),
    ("uhrazeno", ["korekce-faktury", "--limit", "1000000"], ["--paid", "no"],
     {"KUhradeSDP", "Zaklad_0", "Proplatit", "KorekceCen"}),
]
FILTERED = [
    ("výmaz", VYMAZANI, (), None), ("oprava", OPRAVA, (), None), ("korekce", KOREKCE, (), None),
    ("zaokrouhlení", ZAOKROUHLENI, [payments_off_by_one], None),
    ("dobropisy", CREDIT_NOTES, (), "DBrrrr"),
]
SCENARIOS += [Scenario(f"výmaz a {name}", [VYMAZANI, command], setup=setup, series=series,
                       sampled=True)
              for name, command, setup, series in BESIDE_DELETION]
SCENARIOS += [Scenario(f"{name} a {neighbour}", [command + narrowing, moving], setup=setup,
                       series=series, sampled=True, written=written)
              for neighbour, moving, narrowing, written in NEIGHBOURS
              for name, command, setup, series in FILTERED]


def normalise_unordered(rows, original, series):
    """As normalise, with the allocated numbers and the new rows' internal numbers left out."""
    old, new = normalise(rows, original, series)
    token = re.compile(r"<číslo \d+>")
    out = collections.Counter()
    for (t, row), count in new.items():
        kept = tuple((f, token.sub("<číslo>", v)) for f, v in row if f not in INTERNAL_NUMBERS)
        out[(t, kept)] += count
    old = {k: tuple((f, token.sub("<číslo>", v)) for f, v in row) for k, row in old.items()}
    return old, out


def differences(a, b, limit=8):
    (a_old, a_new), (b_old, b_new) = a, b
    found = [f"{describe(k, ())}: {diff(a_old.get(k), b_old.get(k))}"
             for k in sorted(set(a_old) | set(b_old)) if a_old.get(k) != b_old.get(k)]
    found += [f"navíc {c}× {t}: {short(row)}" for (t, row), c in (a_new - b_new).items()]
    found += [f"chybí {c}× {t}: {short(row)}" for (t, row), c in (b_new - a_new).items()]
    return found[:limit]


def per_document(together, references, original, written):
    """Two bulk runs side by side take turns document by document, so the whole result need not
    be either serial order's; each document must be: the rows that bear one document number (an
    invoice and its accounting-journal rows) all as one of the orders leaves them, every other
    row as one of them leaves it, and each new row one that an order adds (as sets: no more of
    it than the order that adds the most)."""
    old, new = together
    groups = collections.defaultdict(list)
    for key in set(old) | {k for ref_old, _ in references for k in ref_old}:
        doklad = original.get(key, {}).get("Doklad", "t:")
        groups[("doklad", doklad) if doklad != "t:" else key].append(key)
    found = []
    for group, keys in sorted(groups.items(), key=lambda g: str(g[0])):
        if not any(all(ref_old.get(k) == old.get(k) for k in keys) for ref_old, _ in references):
            key = keys[0]
            found.append(f"{describe(key, ())} ({group[1] if group[0] == 'doklad' else ''}) "
                         f"není jako po žádném pořadí: {diff(old.get(key), references[0][0].get(key))}")
    # A new row the neighbour's walk had gone past keeps the fields the neighbour writes as its
    # source had them (a deletion's walk leaves it undeleted beside one of the same run that it
    # reached): those fields are left out, the deletion marks counted apart.
    def unmarked(rows):
        out = collections.Counter()
        for (t, row), count in rows.items():
            out[(t, tuple((f, v) for f, v in row if f not in written))] += count
        return out

    def marked(rows):
        return sum(count for (t, row), count in rows.items()
                   if any(f in DELETION_MARKS and v == "i:1" for f, v in row))

    references_unmarked = [unmarked(ref_new) for _, ref_new in references]
    for (t, row), count in unmarked(new).items():
        most = max(ref[(t, row)] for ref in references_unmarked)
        if count > most:
            found.append(f"navíc {count - most}× {t}: {short(row)}")
    if marked(new) > max(marked(ref_new) for _, ref_new in references):
        found.append(f"nových řádků označených smazané {marked(new)}, po žádném pořadí tolik")
    return found


def contention_round(tools, scenario, start, work, references, original, series, rng):
    faults, root = [], os.path.join(work, "together")
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(start, root)
    processes = []
    for command in scenario.commands:
        processes.append((command, time.monotonic(), subprocess.Popen(
            tools.command(root, command), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)))
        time.sleep(rng.uniform(0, 0.05))
    failed, printed, longest = [], [], 0.0
    for command, started, process in processes:
        try:
            out, err = process.communicate(timeout=HANG_LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            faults.append(f"{command[0]}: neskončil do {HANG_LIMIT} s")
            failed.append(command)
            continue
        longest = max(longest, time.monotonic() - started)
        if process.returncode == 1:
            last = [line for line in err.splitlines() if line.strip()][-1:] or [""]
            if not last[0].startswith("davkovna-cli: ") or NOT_CZECH.search(last[0]):
                faults.append(f"{command[0]}: odmítnutí bez srozumitelné české zprávy: "
                              f"{err.strip()[-300:]!r}")
            failed.append(command)
            REFUSALS[last[0]] += 1
        elif process.returncode != 0:
            faults.append(f"{command[0]}: stav {process.returncode}: {err.strip()[-300:]!r}")
            failed.append(command)
        if command[0] == "nove-cislo-dokladu" and process.returncode == 0:
            printed.append(int(out.strip().split(";")[1]))
    # What a refusal left undone the same command does when run again alone.
    for command in failed:
        done, _ = tools.run(root, command)
        if done.returncode != 0:
            faults.append(f"{command[0]} znovu: stav {done.returncode}: {done.stderr.strip()}")
        elif command[0] == "nove-cislo-dokladu":
            printed.append(int(done.stdout.strip().split(";")[1]))
    state, probe_faults = tools.state(root)
    faults += probe_faults
    if probe_faults:
        return faults, len(failed), longest
    if series:
        docs = documents(state, original, series.code)
        allocations = len(docs) + len(printed)
        count = check_numbers(state, original, series, allocations,
                              allocations + len(failed), faults, "spolu")
        numbers = [d[0] for d in docs] + printed
        if len(set(numbers)) != len(numbers):
            faults.append(f"číslo přiděleno dvakrát: {sorted(numbers)}")
        if count is not None and not set(printed) <= set(series.after(count)[0]):
            faults.append(f"vypsaná čísla {printed} nejsou z řady")
    together = normalise_unordered(state, original, series)
    if scenario.sampled:
        found = per_document(together, references, original, scenario.written)
        if found:
            faults.append("doklad není jako po žádném pořadí za sebou: " + "; ".join(found[:8]))
    elif not any(together == reference for reference in references):
        faults.append("výsledek není výsledkem žádného pořadí za sebou: " +
                      "; ".join(differences(together, references[0])))
    return faults, len(failed), longest


def contention_test(args, tools, work):
    rng = random.Random(args.seed)
    base = demo(tools, work, args.seed)
    total_faults = total_rounds = total_refused = 0
    longest = 0.0
    changes = None
    # A short run (the build's test) takes `--sample` of the many operation-and-neighbour pairs,
    # a different few for each seed; --sample 0 runs them all.
    sampled = [s.name for s in SCENARIOS if s.sampled]
    if args.sample > 0:
        sampled = rng.sample(sampled, min(args.sample, len(sampled)))
    for scenario in SCENARIOS:
        if args.only and not any(fnmatch.fnmatch(scenario.name, pattern)
                                 for pattern in args.only.split(",")):
            continue
        if scenario.sampled and not args.only and scenario.name not in sampled:
            continue
        start = os.path.join(work, "start")
        shutil.rmtree(start, ignore_errors=True)
        shutil.copytree(base, start)
        for command in scenario.setup:
            if callable(command):
                command = command(tools, start)
            tools.run(start, command)
        if changes is None:
            changes = changes_file(tools, start, work)
        scenario.commands = [[a.replace("{changes}", changes) for a in c]
                             for c in scenario.commands]
        original, faults = tools.state(start)
        if faults:
            raise SystemExit(f"Výchozí data nejsou v pořádku: {faults}")
        series = Series(original, scenario.series) if scenario.series else None
        # The results of the commands run one after the other, in every order.
        references = []
        orders = sorted(set(itertools.permutations(map(tuple, scenario.commands))))
        for order in orders:
            root = os.path.join(work, "after")
            shutil.rmtree(root, ignore_errors=True)
            shutil.copytree(start, root)
            for command in order:
                tools.run(root, list(command))
            state, _ = tools.state(root)
            references.append(normalise_unordered(state, original, series))
        faults_here = refused = 0
        for round_no in range(args.rounds):
            faults, failed, took = contention_round(tools, scenario, start, work, references,
                                                    original, series, rng)
            longest = max(longest, took)
            refused += failed
            total_rounds += 1
            if faults:
                faults_here += 1
                print(f"SELHÁNÍ {scenario.name} (kolo {round_no + 1}):", flush=True)
                for fault in faults[:12]:
                    print("   ", fault, flush=True)
        print(f"  {scenario.name}: kol {args.rounds}, odmítnutých běhů {refused}, "
              f"selhání {faults_here}", flush=True)
        total_faults += faults_here
        total_refused += refused
    for message, count in REFUSALS.most_common():
        print(f"  odmítnutí {count}×: {message}")
    print(f"Souběh: kol {total_rounds}, odmítnutých běhů {total_refused} (každý s českou "
          f"zprávou a stavem 1, pak doběhl), nejdelší běh {longest:.1f} s, selhání: "
          f"{total_faults}")
    return total_faults == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["kill", "contention"])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--kills", type=int, default=int(os.environ.get("KILLTEST_KILLS", 50)))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("CONTENTION_ROUNDS", 3)))
    parser.add_argument("--seed", type=int, default=int(os.environ.get("KILLTEST_SEED",
                                                                       time.time())))
    parser.add_argument("--only", help="jen tyto operace (čárkou oddělené názvy, smí mít *: "
                                       "'undo-*')")
    parser.add_argument("--keep", action="store_true", help="ponechat data selhání")
    parser.add_argument("--sample", type=int, default=3,
                        help="souběh: kolik dvojic operace a souseda (výmaz, posun pole filtru) "
                             "vybrat náhodně; 0 všechny")
    args = parser.parse_args()
    # The environment wins over the options a build passes, so that the long run needs no more.
    if "KILLTEST_KILLS" in os.environ:
        args.kills = int(os.environ["KILLTEST_KILLS"])
    if "CONTENTION_ROUNDS" in os.environ:
        args.rounds = int(os.environ["CONTENTION_ROUNDS"])
    tools = Tools(args.cli, args.probe)
    print(f"seed {args.seed}", flush=True)
    work = tempfile.mkdtemp(prefix="davkovna-reliability-")
    try:
        ok = kill_test(args, tools, work) if args.mode == "kill" else \
            contention_test(args, tools, work)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
