#!/usr/bin/env python3
"""Drives one Tandrel process through several SOP captures as a person would
and follows its resident memory (see capture_memory.bench.sh)."""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

BUILD_DIR = sys.argv[1] if len(sys.argv) > 1 else "build"
TANDREL = os.path.join(BUILD_DIR, "bin", "Tandrel")
CAPTURE_SECONDS = int(os.environ.get("TANDREL_BENCH_CAPTURE_SECONDS", "60"))
CAPTURES = int(os.environ.get("TANDREL_BENCH_CAPTURES", "5"))
GROWTH_GOAL_MB = 30.0
# A slope under this many MB per minute after the first minute counts as flat.
SLOPE_GOAL_MB_PER_MIN = 1.0

SENTENCES = [
    "Open the terminal and type the name of the project.",
    "Now click the text field and enter the customer number.",
    "Press return to save the form and wait for the answer.",
    "Check that the total matches the invoice before you close it.",
]

work = tempfile.mkdtemp(prefix="tandrel-memory-bench-")
children = []  # (name, Popen), stopped in reverse order
env = dict(os.environ)


def start(name, args, stdout=None, stderr=None, pass_fds=()):
    # clock: the desktop's tools named by their callers, ended at the close
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr, pass_fds=pass_fds)
    children.append((name, process))
    return process


def run(args, check=True, capture=False, timeout=30):
    # clock: a tool named by the caller, its end the state waited for
    result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, timeout=timeout,
                            stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed with {result.returncode}")
    return result.stdout if capture else result.returncode


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)  # clock: between looks, under the deadline above
    if "DISPLAY" in env:
        run(["ffmpeg", "-v", "error", "-f", "x11grab", "-video_size", "1920x1080", "-i", env["DISPLAY"],
             "-frames:v", "1", "-y", os.path.join(work, "failure.png")], False)
    raise RuntimeError(f"timed out waiting for {what}")


def stop_children():
    for name, process in reversed(children):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    children.clear()


def start_desktop():
    runtime = os.path.join(work, "run")
    os.makedirs(os.path.join(runtime, "pulse"), mode=0o700)
    os.chmod(runtime, 0o700)
    home = os.path.join(work, "home")
    os.makedirs(home)
    env.update({
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "PULSE_SERVER": f"unix:{runtime}/pulse/native",
    })
    read_end, write_end = os.pipe()
    start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
          pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        env["DISPLAY"] = ":" + display.readline().strip()
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         env=env, capture_output=True, text=True, check=True).stdout.split()
    env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
    children.append(("dbus-daemon", PidProcess(int(bus[1]))))
    start("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"],
          stderr=subprocess.DEVNULL)
    openbox_log = open(os.path.join(work, "openbox.log"), "w")
    start("openbox", ["openbox", "--sm-disable"], stdout=openbox_log, stderr=openbox_log)
    wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], False, True),
             60, "the window manager")

    with open(os.path.join(work, "pa.pa"), "w") as script:
        script.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={runtime}/pulse/native\n"
                     "load-module module-null-sink sink_name=test_sink rate=48000 channels=2\n"
                     "load-module module-remap-source master=test_sink.monitor source_name=test_mic\n"
                     "set-default-sink test_sink\nset-default-source test_mic\n")
    start("pulseaudio", ["pulseaudio", "-n", "-F", os.path.join(work, "pa.pa"), "--daemonize=no",
                         "--exit-idle-time=-1", "--use-pid-file=no", f"--log-target=file:{work}/pa.log"])
    wait_for(lambda: run(["pactl", "info"], False) == 0, 20, "PulseAudio")
    start("parec", ["parec", "-d", "test_sink.monitor", "--latency-msec=20", "--raw"], stdout=subprocess.DEVNULL)
    wait_for(lambda: run(["pactl", "list", "short", "source-outputs"], False, True).strip() != "", 20,
             "the sink keepalive")
    run(["pactl", "suspend-sink", "test_sink", "1"])
    run(["pactl", "suspend-sink", "test_sink", "0"])


class PidProcess:
    """A daemon that forked away from us, stopped by its pid."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            os.kill(self.pid, 0)
            return None
        except ProcessLookupError:
            return 0

    def send_signal(self, sig):
        os.kill(self.pid, sig)

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout or 10)
        while self.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)  # clock: between looks, under the deadline above

    def kill(self):
        self.send_signal(signal.SIGKILL)


def make_speech():
    files = []
    for index, sentence in enumerate(SENTENCES):
        raw = os.path.join(work, f"speech-{index}.wav")
        padded = os.path.join(work, f"speech-{index}-48k.wav")
        run(["flite", "-voice", "kal16", "-t", sentence, "-o", raw])
        run(["sox", raw, "-r", "48000", padded, "pad", "0.3", "0.5"])
        files.append(padded)
    return files


def windows(name):
    out = run(["xdotool", "search", "--onlyvisible", "--name", name], False, True)
    return [line for line in out.split() if line]


def geometry(window):
    values = {}
    for line in run(["xdotool", "getwindowgeometry", "--shell", window], True, True).split():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):  # absent once the process is a zombie
                return int(line.split()[1]) / 1024.0
    raise RuntimeError(f"Tandrel ended: {tandrel_status()}")


def rss_parts_mb(pid):
    """Resident memory by kind: the process's own (heap, stacks), pages of
    mapped files (library code among them, shared with the page cache and
    dropped by the kernel under pressure) and shared memory."""
    parts = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("RssAnon", "RssFile", "RssShmem"):
                parts[key] = int(value.split()[0]) / 1024.0
    return parts


def parts_text(before, after):
    names = {"RssAnon": "own", "RssFile": "mapped files", "RssShmem": "shared"}
    return ", ".join(f"{names[key]} {after[key] - before[key]:+.1f}" for key in names if key in before
                     and key in after)


def tandrel_pid(root):
    """The Tandrel process itself: the one started, or a descendant of a wrapper."""
    binary = os.path.realpath(TANDREL)
    queue = [root]
    while queue:
        pid = queue.pop(0)
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == binary:
                return pid
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as children_file:
                    queue.extend(int(child) for child in children_file.read().split())
        except OSError:
            continue
    raise RuntimeError("Tandrel's process not found")


def tandrel_status():
    for name, process in children:
        if name == "Tandrel":
            return process.wait(5)
    return None


def settled_rss(pid, limit_seconds=60):
    """Samples once a second until the size has stopped falling for 8 s."""
    samples = [rss_mb(pid)]
    lowest, lowest_at = samples[0], 0
    while len(samples) < limit_seconds:
        time.sleep(1)  # clock: the sampling period; the state waited for is the size no longer falling
        samples.append(rss_mb(pid))
        if samples[-1] < lowest - 0.5:
            lowest, lowest_at = samples[-1], len(samples) - 1
        if len(samples) - 1 - lowest_at >= 8:
            break
    return samples[-1]


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.samples, self.running, self.error = pid, [], True, None
        self.started_at = time.monotonic()

    def run(self):
        while self.running:
            try:
                self.samples.append((time.monotonic() - self.started_at, rss_mb(self.pid)))
            except RuntimeError as error:
                self.error, self.running = error, False
            time.sleep(0.5)  # clock: the sampling period of the memory curve


def slope_mb_per_min(samples, after_seconds):
    points = [(t, v) for t, v in samples if t >= after_seconds]
    if len(points) < 4:
        return None
    mean_t = sum(t for t, _ in points) / len(points)
    mean_v = sum(v for _, v in points) / len(points)
    var = sum((t - mean_t) ** 2 for t, _ in points)
    cov = sum((t - mean_t) * (v - mean_v) for t, v in points)
    return cov / var * 60.0 if var > 0 else None


def bring_tandrel_forward():
    if not windows("^Tandrel$"):
        # A second start raises the running Tandrel, as from the launcher.
        run([TANDREL], timeout=30)
    wait_for(lambda: windows("^Tandrel$"), 30, "the Tandrel window")
    window = windows("^Tandrel$")[0]
    run(["xdotool", "windowactivate", "--sync", window])
    return window


def work_in_applications(seconds, speech, rng):
    """Clicks and keys at about the pace of the issue's capture (30 clicks and
    170 keys a minute), a dialog every 20 s and a sentence every 15 s."""
    started = time.monotonic()
    next_dialog, next_sentence = 10.0, 2.0
    words = ["invoice", "customer", "total", "project", "answer", "report", "form", "name"]
    clicks = keys = 0
    while time.monotonic() - started < seconds:
        elapsed = time.monotonic() - started
        if elapsed >= next_sentence:
            subprocess.Popen(["paplay", rng.choice(speech)], env=env, stdin=subprocess.DEVNULL)
            next_sentence += 15.0
        if elapsed >= next_dialog and seconds - elapsed > 6:
            next_dialog += 20.0
            dialog = subprocess.Popen(["zenity", "--entry", "--title=Customer", "--text=Customer number"],
                                      env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: windows("^Customer$"), 10, "the dialog")
                dialog_window = windows("^Customer$")[0]
                _, _, width, height = geometry(dialog_window)
                run(["xdotool", "mousemove", "--window", dialog_window, str(width // 2), str(height // 2), "click",
                     "1"])
                run(["xdotool", "type", "--delay", "25", "4711 0815"])
                run(["xdotool", "key", "Return"])
                clicks, keys = clicks + 1, keys + 10
            finally:
                try:
                    # clock: the dialog ends on the Return typed above; a broken one is ended below
                    dialog.wait(5)
                except subprocess.TimeoutExpired:
                    dialog.kill()
                    dialog.wait()
            continue
        x, y = rng.randint(120, 900), rng.randint(200, 650)
        run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        text = " ".join(rng.choice(words) for _ in range(2))
        run(["xdotool", "type", "--delay", "25", text])
        run(["xdotool", "key", "Return"])
        clicks, keys = clicks + 1, keys + len(text) + 1
        # clock: the pace of the person's work measured: one action each two seconds
        time.sleep(max(0.0, 2.0 - (time.monotonic() - started - elapsed)))
    return clicks, keys


def start_sop_from_capture_menu(window):
    # Capture, the menu bar's second title, then its first item, Create SOP.
    # (Its Ctrl+Alt+R is shared with the home screen's Record button, so Qt
    # treats the key as ambiguous while both are on screen.)
    shown = shown_windows_of(window)
    run(["xdotool", "mousemove", "--window", window, "90", "11", "click", "1"])
    # The menu is a window of its own: keys go to it once it shows.
    wait_for(lambda: len(shown_windows_of(window)) > len(shown), 10, "the Capture menu")
    run(["xdotool", "key", "Down", "Return"])


def shown_windows_of(window):
    """The shown windows of the process that owns `window`, menus included."""
    pid = run(["xdotool", "getwindowpid", window], False, True).strip()
    out = run(["xdotool", "search", "--onlyvisible", "--pid", pid], False, True) if pid else ""
    return [line for line in out.split() if line]


def stop_capture():
    bar = windows("^Tandrel recording$")[0]
    _, _, width, _ = geometry(bar)
    # The Stop button sits at the bar's right end.
    run(["xdotool", "mousemove", "--window", bar, str(width - 45), "22", "click", "1"])


def main():
    if not os.access(TANDREL, os.X_OK):
        print(f"missing {TANDREL}")
        return 1
    rng = random.Random(27)
    start_desktop()
    speech = make_speech()
    start("xterm", ["xterm", "-T", "Terminal", "-geometry", "120x40+40+120", "-e", "sh", "-c", "cat >/dev/null"],
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: windows("^Terminal$"), 20, "xterm")

    tandrel_env = dict(env, TANDREL_BYPASS_PERMISSIONS_GATE="1", QT_QPA_PLATFORM="xcb",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(work, "tandrel.log"), "w")
    # TANDREL_BENCH_WRAPPER runs Tandrel under a tool, e.g. "heaptrack -o /tmp/tandrel".
    wrapper = os.environ.get("TANDREL_BENCH_WRAPPER", "").split()
    # clock: the application measured, under its wrapper
    tandrel = subprocess.Popen(wrapper + [TANDREL], env=tandrel_env, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=log)
    children.append(("Tandrel", tandrel))
    env.update(tandrel_env)
    wait_for(lambda: windows("^Tandrel$"), 120, "the Tandrel window")
    pid = tandrel_pid(tandrel.pid)
    idle = [settled_rss(pid)]
    parts = [rss_parts_mb(pid)]
    if os.environ.get("TANDREL_BENCH_KEEP"):
        shutil.copyfile(f"/proc/{pid}/smaps", os.path.join(work, "smaps-before.txt"))
    print(f"{CAPTURES} SOP captures of {CAPTURE_SECONDS} s in one process, 1920x1080", flush=True)
    print(f"idle before the first capture: {idle[0]:.1f} MB", flush=True)
    slopes = []
    peaks = []
    for capture in range(1, CAPTURES + 1):
        window = bring_tandrel_forward()
        start_sop_from_capture_menu(window)
        wait_for(lambda: windows("^Tandrel recording$"), 60, "the recording bar")
        sampler = Sampler(pid)
        sampler.start()
        clicks, keys = work_in_applications(CAPTURE_SECONDS, speech, rng)
        if sampler.error:
            raise sampler.error
        stop_capture()
        sampler.running = False
        sampler.join()
        stop_started = time.monotonic()
        wait_for(lambda: not windows("^Tandrel recording$"), 600, "the capture to finish")
        finishing = time.monotonic() - stop_started
        # The finished SOP opens in the editor; look at it, then leave it for
        # the Prompts Library (Navigate, Ctrl+2). Closing the window would quit:
        # this desktop has no tray to bring Tandrel back from.
        wait_for(lambda: windows("^Tandrel$"), 60, "the SOP editor")
        time.sleep(3)  # clock: the person looks at the finished SOP: part of the work measured
        window = windows("^Tandrel$")[0]
        run(["xdotool", "windowactivate", "--sync", window])
        run(["xdotool", "key", "--clearmodifiers", "ctrl+2"])
        idle.append(settled_rss(pid))
        parts.append(rss_parts_mb(pid))
        if os.environ.get("TANDREL_BENCH_KEEP"):
            shutil.copyfile(f"/proc/{pid}/smaps", os.path.join(work, f"smaps-after-{capture}.txt"))
        values = [v for _, v in sampler.samples]
        if os.environ.get("TANDREL_BENCH_KEEP"):
            with open(os.path.join(work, f"recording-{capture}.csv"), "w") as series:
                series.writelines(f"{t:.1f},{v:.1f}\n" for t, v in sampler.samples)
        peaks.append(max(values))
        # Encoders and pools fill during the first minute; shorter runs show
        # the slope after their first third, which one step can dominate.
        warm_up = 60.0 if CAPTURE_SECONDS >= 120 else CAPTURE_SECONDS / 3.0
        slope = slope_mb_per_min(sampler.samples, warm_up)
        if warm_up >= 60.0:
            slopes.append(slope)
        slope_text = (f"{slope:+.2f} MB/min after {warm_up:.0f} s" if slope is not None
                      else "too short for a slope")
        print(f"capture {capture}: {clicks} clicks, {keys} keys; recording {values[0]:.1f} → {values[-1]:.1f} MB "
              f"(peak {max(values):.1f}), {slope_text}; finished in {finishing:.1f} s; "
              f"idle after {idle[-1]:.1f} MB ({idle[-1] - idle[-2]:+.1f}: {parts_text(parts[-2], parts[-1])})",
              flush=True)

    total_after_first = idle[-1] - idle[1] if len(idle) > 2 else 0.0
    total = idle[-1] - idle[0]
    print(f"idle: {' → '.join(f'{v:.1f}' for v in idle)} MB")
    print(f"growth over the first capture {idle[1] - idle[0]:+.1f} MB; after the first "
          f"{total_after_first:+.1f} MB; in all {total:+.1f} MB over the idle size before the first capture "
          f"(goal: within {GROWTH_GOAL_MB:.0f} MB of it, the first capture included)")
    print(f"growth in all by kind: {parts_text(parts[0], parts[-1])} MB")
    measured = [s for s in slopes if s is not None]
    if measured:
        print(f"largest slope during recording after its first minute {max(measured):+.2f} MB/min "
              f"(goal under {SLOPE_GOAL_MB_PER_MIN:.0f})")
    else:
        print("captures too short to judge the slope after the first minute "
              "(TANDREL_BENCH_CAPTURE_SECONDS=300 does)")
    met = total < GROWTH_GOAL_MB and all(s < SLOPE_GOAL_MB_PER_MIN for s in measured)
    print("goal met" if met else "goal missed on this run")
    return 0


if __name__ == "__main__":
    try:
        # clock: the driver's whole run; each pause in it says why where it stands
        status = main()
    finally:
        stop_children()
        if os.environ.get("TANDREL_BENCH_KEEP"):
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    sys.exit(status)
