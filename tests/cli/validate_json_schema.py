#!/usr/bin/env python3
"""zentaro-cli --json output in several modes against docs/zentaro-cli.schema.json.

    validate_json_schema.py SCHEMA ZENTARO_CLI RESULTS_FOLDER

Runs the real program, validates each output, and checks that the schema
rejects outputs with a fault planted in them, so that a schema which accepts
anything cannot pass. Exit status 0 when everything held.
"""

import copy
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (scripts/common.sh lists it)")
    sys.exit(1)

DEADLINE_SECONDS = 120  # for each run of the program


def main():
    schema_path, cli, results = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []
    # The runs are kept in a results history of the check's own, never the user's;
    # its listing is checked too.
    data_home = tempfile.TemporaryDirectory()
    env = dict(os.environ, XDG_DATA_HOME=data_home.name)

    def run(args):
        try:
            p = subprocess.run([cli] + args, capture_output=True, timeout=DEADLINE_SECONDS, env=env)
        except subprocess.TimeoutExpired:
            failures.append(f"{args}: still running after {DEADLINE_SECONDS} s")
            return None
        if p.returncode != 0:
            failures.append(f"{args}: exit status {p.returncode}: {p.stderr.decode(errors='replace')}")
            return None
        return p.stdout

    def check(name, document, valid=True):
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        if valid and errors:
            for e in errors:
                failures.append(f"{name}: {'/'.join(map(str, e.path))}: {e.message}")
        elif not valid and not errors:
            failures.append(f"{name}: the schema accepts it")
        print(f"{'ok' if bool(errors) != valid else 'FAILED'}: {name}")

    with tempfile.TemporaryDirectory() as scratch:
        saved = os.path.join(scratch, "earlier.json")
        modes = [
            ["--info", "--json"],
            # Likely too short to measure: no speed, no rating.
            ["--single", "--operations", "1000", "--json"],
            ["--single", "--operations", "20000000", "--json"],
            ["--type", "bitwise logic", "--multi", "--threads", "3", "-j"],
            ["--operations", "1000000", "--repeat", "3", "--json"],
            ["--operations", "1000000", "--scaling", "--json"],
            # An earlier output of the first version and one of this.
            ["--operations", "1000000", "--compare", os.path.join(results, "earlier.json"), "-j"],
            ["--operations", "1000000", "--single", "--compare", saved, "-j"],
        ]
        info = None
        for args in modes:
            if "--compare" in args and args[args.index("--compare") + 1] == saved:
                with open(saved, "wb") as f:
                    f.write(run(["--operations", "20000000", "--single", "--json"]) or b"")
            out = run(args)
            if out is None:
                continue
            document = json.loads(out)
            info = info or document
            check(" ".join(os.path.basename(a) for a in args), document)

    listing = run(["--history", "--json"])
    history = json.loads(listing) if listing is not None else None
    if history is not None:
        check("--history --json", history)
        if not history.get("history"):
            failures.append("--history --json: no kept run to check")
        export = os.path.join(data_home.name, "export.json")
        if run(["--history-export", export]) is not None:
            with open(export, encoding="utf-8") as f:
                check("--history-export export.json", json.load(f))

    # Planted faults, each of which the schema must reject.
    if history is not None and history.get("history"):
        def planted_history(change):
            document = copy.deepcopy(history)
            change(document)
            return document

        history_faults = {
            "history beside the machine": lambda d: d.update(machine=info["machine"] if info else {}),
            "a kept run without its machine": lambda d: d["history"][0].pop("machine_key"),
            "a kept run's start to the second": lambda d: d["history"][0].update(started_utc="2026-12-11T01:02:03Z"),
            "a kept warning of two lines": lambda d: d["history"][0].update(warnings=["one\ntwo"]),
        }
        for name, change in history_faults.items():
            check("planted: " + name, planted_history(change), valid=False)

    # A short stability test of one worker, then faults planted in it.
    out = run(["--stability", "2s", "--threads", "1", "--json", "--no-history"])
    stability = json.loads(out) if out is not None else None
    if stability is not None:
        check("--stability 2s --threads 1 --json", stability)
        if len(stability.get("stability", {}).get("samples", [])) != 2:
            failures.append("--stability 2s: not two samples")

        def planted_stability(change):
            document = copy.deepcopy(stability)
            change(document)
            return document

        def sample(d):
            return d["stability"]["samples"][0]

        stability_faults = {
            "a stability test beside runs": lambda d: d.update(runs=[], warnings=[], summary=[]),
            "a temperature as text": lambda d: sample(d).update(temperature_celsius="71.5"),
            "a sample without its clock": lambda d: sample(d).pop("clock_mhz"),
            "a verdict of no kind": lambda d: d["stability"]["verdict"].update(kind="fine"),
            "an unstable verdict naming no processor":
                lambda d: d["stability"]["verdict"].update(kind="unstable"),
            "an error without its values": lambda d: d["stability"]["errors"].append(
                {"logical_processor": 1, "elapsed_seconds": 3.5}),
        }
        for name, change in stability_faults.items():
            check("planted: " + name, planted_stability(change), valid=False)

    if info is not None:
        def planted(change):
            document = copy.deepcopy(info)
            change(document)
            return document

        faults = {
            "no schema_version": lambda d: d.pop("schema_version"),
            "schema_version 1": lambda d: d.update(schema_version=1),
            "base_speed_mhz as text": lambda d: d["machine"].update(base_speed="3600 MHz", base_speed_mhz="3600"),
            "base_speed_mhz beside Unknown": lambda d: d["machine"].update(base_speed="Unknown", base_speed_mhz=3600),
            "started_utc with a blank": lambda d: d.update(started_utc="2026-12-11 01:02:03Z"),
            "started_utc without its zone": lambda d: d.update(started_utc="2026-12-11T01:02:03"),
            "no physical_cores": lambda d: d["machine"].pop("physical_cores"),
            "physical_cores 0": lambda d: d["machine"].update(physical_cores=0),
            "a key of no version": lambda d: d["machine"].update(cores=2),
            "runs without a summary": lambda d: d.update(runs=[], warnings=[]),
        }
        for name, change in faults.items():
            check("planted: " + name, planted(change), valid=False)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
