"""Side-by-side times of univariate_bench against its peers on the same data.

R robustbase's Qn and Sn and R's mad (Debian: r-cran-robustbase) and scipy's
stats.theilslopes, in alternating rounds, best of the rounds; single thread.

    python univariate_peers.py BUILD/estimators/univariate_bench [rounds]

needs numpy and scipy in the running interpreter and Rscript on the PATH.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy import stats

SCALE_SIZES = [10_000, 100_000, 1_000_000]
THEIL_SEN_SIZES = [1_000, 10_000, 100_000]
SCIPY_THEIL_SEN_LIMIT = 10_000  # beyond this scipy forms tens of gigabytes of slopes

R_SCRIPT = r"""
library(robustbase)
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
best <- function(f, x) {
  reps <- max(1, round(2e5 / length(x)))
  t <- Inf
  for (r in 1:3) t <- min(t, system.time(for (i in 1:reps) f(x))[["elapsed"]] / reps)
  t * 1000
}
for (n in as.numeric(args[-1])) {
  x <- readBin(file.path(dir, sprintf("%d.f64", n)), "double", n, size = 8, endian = "little")
  cat(sprintf("Mad %d %.6f\n", n, best(mad, x)))
  cat(sprintf("Qn %d %.6f\n", n, best(Qn, x)))
  cat(sprintf("Sn %d %.6f\n", n, best(Sn, x)))
}
"""


def write_data(directory):
    rng = np.random.default_rng(20261212)
    for n in SCALE_SIZES + [2 * m for m in THEIL_SEN_SIZES]:
        rng.standard_normal(n).astype("<f8").tofile(os.path.join(directory, f"{n}.f64"))


def run_ours(bench, directory):
    out = subprocess.run(
        [bench, "--benchmark_format=json"],
        env={**os.environ, "TOLVANE_BENCH_DATA": directory},
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        name, n = b["name"].split("/")[:2]
        unit = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
        times[(name.removeprefix("BM_"), int(n))] = b["real_time"] * unit
    return times


def run_r(directory):
    out = subprocess.run(["Rscript", "-e", R_SCRIPT, directory] + [str(n) for n in SCALE_SIZES],
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for line in out.split("\n"):
        if line.strip():
            name, n, ms = line.split()
            times[(name, int(n))] = float(ms)
    return times


def run_scipy(directory):
    times = {}
    for n in THEIL_SEN_SIZES:
        if n > SCIPY_THEIL_SEN_LIMIT:
            continue
        xy = np.fromfile(os.path.join(directory, f"{2 * n}.f64"), dtype="<f8")
        x, noise = xy[:n], xy[n:]
        y = 2.0 * x + 1.0 + noise
        start = time.perf_counter()
        stats.theilslopes(y, x)
        times[("TheilSen", n)] = (time.perf_counter() - start) * 1000.0
    return times


def best_of(rounds, key):
    return min(r[key] for r in rounds if key in r) if any(key in r for r in rounds) else None


def main():
    bench = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    os.environ.setdefault("OMP_NUM_THREADS", "1")
    with tempfile.TemporaryDirectory() as directory:
        write_data(directory)
        ours, peers = [], []
        for _ in range(rounds):
            ours.append(run_ours(bench, directory))
            peer = run_r(directory)
            peer.update(run_scipy(directory))
            peers.append(peer)
    peer_names = {"Mad": "R mad", "Qn": "robustbase Qn", "Sn": "robustbase Sn", "TheilSen": "scipy theilslopes"}
    print(f"{'estimator':<16}{'n':>10}{'ours ms':>12}{'peer ms':>12}  {'peer':<20}{'peer/ours':>10}")
    keys = [(e, n) for e in ("Mad", "Qn", "Sn", "HodgesLehmann") for n in SCALE_SIZES]
    keys += [("TheilSen", n) for n in THEIL_SEN_SIZES]
    for key in keys:
        mine, theirs = best_of(ours, key), best_of(peers, key)
        ratio = f"{theirs / mine:10.1f}" if mine and theirs else f"{'-':>10}"
        theirs_text = f"{theirs:12.3f}" if theirs else f"{'-':>12}"
        print(f"{key[0]:<16}{key[1]:>10}{mine:12.3f}{theirs_text}  {peer_names.get(key[0], '-'):<20}{ratio}")


if __name__ == "__main__":
    main()
