#!/usr/bin/env python3
"""The speed figures of the printer's common jobs, each beside its yardstick, in one run.

Every benchmark instance below runs in a process of its own (the Release build's benchmark
program), so that the process's peak memory is that job's. Printed per instance: processor time,
the instance's own comparison with its yardstick (Ghostscript on the same document, a memcpy of the
same bytes), and the peak memory; then the ratios between instances (a 30-degree hatch against a
0-degree one).

    scripts/speed_figures.py [BUILD_DIR] [--cpu N] [--repetitions N]

--cpu pins every process to one processor (taskset), which steadies the figures on a busy machine.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

# The instances, by the name the benchmark program lists them under.
FIGURES = [
    r"BM_ManualVsGhostscript.*",
    r"BM_StickLabelsVsGhostscript/1.*",
    r"BM_LabelPages/(stick|arc)/10",
    r"BM_Hatch.*",
    r"BM_RasterPage/\d/\d",
    r"BM_RasterMemcpy",
    r"BM_RasterDecodeFloor.*",
    r"BM_TextPages/courier12/20",
]

# Counters worth a column: ratios against a yardstick first.
RATIOS = ["x gs cpu", "x gs wall", "x_memcpy"]


def instances(program):
    listed = subprocess.run([program, "--benchmark_list_tests"], check=True, capture_output=True, text=True)
    names = listed.stdout.split()
    return [n for n in names if any(re.fullmatch(f, n) for f in FIGURES)]


def run(program, name, cpu, repetitions):
    """Runs one instance; returns its JSON record (the median when repeated) and the peak memory in MB."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        args = [program, "--benchmark_filter=^" + re.escape(name) + "$", "--benchmark_out=" + out.name,
                "--benchmark_out_format=json"]
        if repetitions > 1:
            args += ["--benchmark_repetitions=%d" % repetitions, "--benchmark_report_aggregates_only=true"]
        if cpu is not None and shutil.which("taskset"):
            args = ["taskset", "-c", str(cpu)] + args
        child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        _, status, usage = os.wait4(child.pid, 0)
        errors = child.stderr.read()
        child.stderr.close()
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            sys.stderr.write(errors)
            raise SystemExit("%s failed (%d)" % (name, child.returncode))
        records = json.load(open(out.name))["benchmarks"]
    record = next((r for r in records if r.get("aggregate_name") == "median"), records[0])
    return record, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build-rel")
    parser.add_argument("--cpu", type=int)
    parser.add_argument("--repetitions", type=int, default=1)
    options = parser.parse_args()
    program = os.path.join(options.build, "bench", "pcl5e_bench")
    if not os.access(program, os.X_OK):
        raise SystemExit("no benchmark program in %s: build the Release build's pcl5e_bench first" % options.build)

    results = {}
    print("%-36s %10s %9s %9s %9s %8s %8s" % ("job", "ms", *RATIOS, "peak MB", "gs MB"))
    for name in instances(program):
        record, peak = run(program, name, options.cpu, options.repetitions)
        # A job timed by hand (a program run, or a job beside Ghostscript) gives its own time as the
        # real time; the others the benchmark thread's processor time.
        manual = "manual_time" in name
        ms = record["real_time" if manual else "cpu_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[
            record["time_unit"]]
        results[name] = ms
        ratios = ["%9.2f" % record[k] if k in record else "%9s" % "-" for k in RATIOS]
        peak = record.get("peak MB", peak)  # the program's own where the job ran in a child
        theirs = "%8.1f" % record["gs peak MB"] if "gs peak MB" in record else "%8s" % "-"
        shown = re.sub(r"/(iterations:\d+|manual_time)", "", name)
        print("%-36s %10.3f %s %8.1f %s" % (shown, ms, " ".join(ratios), peak, theirs), flush=True)

    for kind in ("", "Painted"):
        solid, turned = results.get("BM_HatchSolid" + kind), results.get("BM_HatchSolid30Degrees" + kind)
        if solid and turned:
            print("hatch at 30 degrees%s: %.2fx the 0-degree hatch" % (kind and " with painting", turned / solid))
    if not shutil.which("gs"):
        print("(Ghostscript is not installed: no ratios against it)")


if __name__ == "__main__":
    main()
