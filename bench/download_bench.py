#!/usr/bin/env python3
"""Download benchmark: quillo-fetch against aria2c, curl + md5sum and curl alone.

Starts nginx on loopback serving a 1 GiB random file and five 256 MiB random files from the
page cache, then runs each client alternately (at least five runs each), checks that every run
ends with the complete file on disk (and, except for curl alone, its MD5 verified), and prints
the median wall time, user+system CPU and peak memory of each client with the ratios to the
references. The five files are fetched by one process each for quillo-fetch and aria2c (an
input file with their MD5s), and by five curl processes at once.

The hashing must overlap the transfer: the 1 GiB fetch with MD5 is held to 1.2x the wall time
of curl alone (no MD5), which the summary states next to the ratio. Beside them, "openssl md5"
hashes the served file from the page cache with the MD5 code quillo-fetch uses, without any
transfer: no client that checks the MD5 as it goes can end before that, so the summary states
its ratio to curl too (the floor).

    bench/download_bench.py [--runs N] [--case single|five] [--fetch build/bin/quillo-fetch]
                            [--work DIR]
"""
import argparse
import hashlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BIG = 1024 * 1024 * 1024
TARGET_VS_CURL = 1.2
# Clients that only hash the served file: they leave nothing in the output folder.
HASH_ONLY = {"openssl md5"}
SMALL = 256 * 1024 * 1024
SMALL_COUNT = 5

NGINX_CONF = """
worker_processes 2;
daemon off;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    server {{ listen 127.0.0.1:{port}; root {work}/www; }}
}}
"""


def make_random_file(path, size):
    digest = hashlib.md5()
    with open(path, "wb") as out:
        left = size
        while left:
            block = os.urandom(min(left, 8 * 1024 * 1024))
            digest.update(block)
            out.write(block)
            left -= len(block)
    return digest.hexdigest()


def warm(path):
    with open(path, "rb") as f:
        while f.read(16 * 1024 * 1024):
            pass


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def timed(command, cwd):
    """Runs a shell command under GNU time; returns (wall s, cpu s, peak KiB)."""
    fmt = "%e %U %S %M"
    result = subprocess.run(["/usr/bin/time", "-f", fmt, "-o", "time.txt", "sh", "-c", command],
                            cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {command}\n{result.stderr.decode()[-2000:]}")
    wall, user, system, peak = open(os.path.join(cwd, "time.txt")).read().split()[-4:]
    return float(wall), float(user) + float(system), int(peak)


def file_md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        while chunk := f.read(16 * 1024 * 1024):
            digest.update(chunk)
    return digest.hexdigest()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--fetch", default=os.path.join(root, "build", "bin", "quillo-fetch"))
    parser.add_argument("--work", default=None)
    parser.add_argument("--case", choices=("single", "five"), default=None,
                        help="run only the 1 GiB file or only the five files")
    args = parser.parse_args()
    for tool in ("nginx", "aria2c", "curl", "md5sum", "openssl"):
        if not shutil.which(tool) and not os.path.exists(f"/usr/sbin/{tool}"):
            sys.exit(f"{tool} is needed")
    fetch = os.path.abspath(args.fetch)
    work = args.work or tempfile.mkdtemp(prefix="quillo-bench-")
    os.chmod(work, 0o755)  # nginx's workers run as another user when started as root
    os.makedirs(os.path.join(work, "www"), exist_ok=True)
    print(f"work folder {work}; making the files", flush=True)
    big_md5 = make_random_file(os.path.join(work, "www", "big.bin"), BIG)
    small_md5 = [make_random_file(os.path.join(work, "www", f"small{i}.bin"), SMALL)
                 for i in range(SMALL_COUNT)]
    for name in ["big.bin"] + [f"small{i}.bin" for i in range(SMALL_COUNT)]:
        warm(os.path.join(work, "www", name))

    port = free_port()
    conf = os.path.join(work, "nginx.conf")
    open(conf, "w").write(NGINX_CONF.format(work=work, port=port))
    nginx = subprocess.Popen(["nginx", "-c", conf, "-p", work])
    base = f"http://127.0.0.1:{port}"
    for _ in range(100):
        if subprocess.run(["curl", "-sfI", f"{base}/big.bin"],
                          stdout=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.1)
    else:
        nginx.terminate()
        sys.exit("nginx did not come up")
    out = os.path.join(work, "out")

    small_names = [f"small{i}.bin" for i in range(SMALL_COUNT)]
    with open(os.path.join(work, "aria2-input.txt"), "w") as f:
        for name, md5 in zip(small_names, small_md5):
            f.write(f"{base}/{name}\n  checksum=md5={md5}\n")
    with open(os.path.join(work, "fetch-input.txt"), "w") as f:
        for name, md5 in zip(small_names, small_md5):
            f.write(f"{base}/{name}\n  md5={md5}\n")

    def parallel(commands):
        return " & ".join(commands) + " & wait"

    clients = {
        "single": {
            "quillo-fetch": f"{fetch} {base}/big.bin --md5 {big_md5} --out {out} 2>>{work}/fetch.log",
            "aria2c": (f"aria2c -q -x5 -s5 -k1M --checksum=md5={big_md5} --file-allocation=none "
                       f"-d {out} {base}/big.bin"),
            "curl+md5sum": (f"curl -s -o {out}/big.bin {base}/big.bin && "
                            f"test $(md5sum {out}/big.bin | cut -c1-32) = {big_md5}"),
            "curl": f"curl -s -o {out}/big.bin {base}/big.bin",
            "openssl md5": (f"test $(openssl dgst -md5 -r {work}/www/big.bin | cut -c1-32) = "
                            f"{big_md5}"),
        },
        "five": {
            "quillo-fetch": f"{fetch} --out {out} -i {work}/fetch-input.txt 2>>{work}/fetch.log",
            "aria2c": (f"aria2c -q -j5 -x5 -s5 -k1M --file-allocation=none -d {out} "
                       f"-i {work}/aria2-input.txt"),
            "curl+md5sum": parallel(f"(curl -s -o {out}/{n} {base}/{n} && "
                                    f"test $(md5sum {out}/{n} | cut -c1-32) = {m})"
                                    for n, m in zip(small_names, small_md5)),
        },
    }
    if args.case:
        clients = {args.case: clients[args.case]}
    expected = {"single": [("big.bin", big_md5)], "five": list(zip(small_names, small_md5))}

    results = {}
    try:
        for case, commands in clients.items():
            samples = {name: [] for name in commands}
            for run in range(args.runs):
                for name, command in commands.items():
                    shutil.rmtree(out, ignore_errors=True)
                    os.makedirs(out)
                    samples[name].append(timed(command, work))
                    for file_name, md5 in expected[case] if name not in HASH_ONLY else []:
                        path = os.path.join(out, file_name)
                        if file_md5(path) != md5 or os.path.exists(path + ".cdl"):
                            sys.exit(f"{name}: {file_name} incomplete or wrong")
                    print(f"{case} run {run + 1} {name}: wall {samples[name][-1][0]:.2f} s, "
                          f"cpu {samples[name][-1][1]:.2f} s, peak "
                          f"{samples[name][-1][2] / 1024:.1f} MiB", flush=True)
            results[case] = {name: tuple(statistics.median(s[i] for s in runs) for i in range(3))
                             for name, runs in samples.items()}
    finally:
        nginx.send_signal(signal.SIGTERM)
        nginx.wait()
        shutil.rmtree(out, ignore_errors=True)

    print()
    for case, table in results.items():
        title = "1 GiB file" if case == "single" else f"{SMALL_COUNT} x 256 MiB files at once"
        print(f"{title} (median of {args.runs} runs)")
        print(f"  {'client':<14}{'wall s':>9}{'cpu s':>9}{'peak MiB':>10}")
        for name, (wall, cpu, peak) in table.items():
            print(f"  {name:<14}{wall:>9.2f}{cpu:>9.2f}{peak / 1024:>10.1f}")
        ours = table["quillo-fetch"]
        if "openssl md5" in table and "curl" in table:
            print(f"  openssl md5 / curl: wall {table['openssl md5'][0] / table['curl'][0]:.2f} "
                  f"(the floor of a client that checks the MD5)")
        for ref in ("aria2c", "curl+md5sum", "curl"):
            if ref not in table:
                continue
            wall, cpu, peak = table[ref]
            verdict = ""
            if ref == "curl":
                met = ours[0] / wall <= TARGET_VS_CURL
                verdict = f" (target <= {TARGET_VS_CURL:.2f}: {'met' if met else 'NOT met'})"
            print(f"  quillo-fetch / {ref}: wall {ours[0] / wall:.2f}, cpu {ours[1] / cpu:.2f}, "
                  f"peak {ours[2] / peak:.2f}{verdict}")
        print()
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
