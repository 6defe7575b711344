"""The runs at their seams with the system: input that comes from a pipe or a FIFO in pieces,
names that are not UTF-8, the standard streams as output files, writes to a reader that
stopped, signals while the last files are written, names that only the end's write would find
too long. One table of cases, each run for both programs where it applies."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import shutil
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, no_keys, pipe_unread, program, wait_until, waiting_for_input  # noqa: E402

NAME = {"lr": "lrexpr", "ll": "llexpr"}
TEXT = {"lr": "a+b*(c+2)\n", "ll": "a+b;c*(d+2);\n"}
# Inputs of many code lines, spread over many lines and read blocks.
LONG = {"lr": "+\n".join("abc*12+(d*%d+e)" % i for i in range(400)) + "\n",
        "ll": "".join("a+b*(c+%d);\n" % i for i in range(600))}
PIECES = (1, 7, 300, 2000, 3071, 5)  # the sizes the writer hands over in turn, cut anywhere


def pieces(data):
    """data cut into PIECES, cycling."""
    out, at, i = [], 0, 0
    while at < len(data):
        n = PIECES[i % len(PIECES)]
        out.append(data[at:at + n])
        at, i = at + n, i + 1
    return out


def env():
    return dict(os.environ, PC_HEADLESS="1")


def start(prog, args, d, **kw):
    """The program started in d; its streams go to the files out and err there (a pipe the
    test does not read while it writes would hold the run)."""
    with open(os.path.join(d, "out"), "wb") as out, open(os.path.join(d, "err"), "wb") as err:
        kw.setdefault("stdout", out)
        return subprocess.Popen([program(prog)] + args, cwd=d, env=env(), stderr=err, **kw)


def ended(p, d):
    """Waits for the program (killed when it never ends): what it wrote on its two streams."""
    try:
        p.wait(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        raise
    with open(os.path.join(d, "out"), "rb") as out, open(os.path.join(d, "err"), "rb") as err:
        return out.read(), err.read()


def reference(prog, d, text, args=()):
    """The run of text from a regular file: its status, code and summary."""
    with open(os.path.join(d, "ref.in"), "w") as f:
        f.write(text)
    p = subprocess.run([program(prog), "--batch", "--summary=ref.json"] + list(args) + ["ref.in"], cwd=d,
                       env=env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    with open(os.path.join(d, "ref.json")) as f:
        return p.returncode, p.stdout, json.load(f)


def feed(p, w, data):
    """Writes data into w in pieces, each once the program has taken all before it and waits
    for more: every piece is a read of its own. Then closes w: the input ends. A program that
    ends first (a fatal stop) gets no more."""
    for piece in pieces(data.encode()):
        wait_until(lambda: p.poll() is not None or waiting_for_input(p.pid, lambda: pipe_unread(w)),
                   "the wait for more input")
        if p.poll() is not None:
            break
        os.write(w, piece)
    os.close(w)


WRITE = {"x86_64": 1, "aarch64": 64, "riscv64": 64, "i686": 4}.get(os.uname().machine)


def in_write(pid):
    try:
        with open("/proc/%d/syscall" % pid) as f:
            return f.read().split()[0] == str(WRITE)
    except (OSError, IndexError):
        return False


def waits_in_a_write(pid):
    """Whether a thread of process pid (the main one or the trace's writer) waits to write: in
    a slice of poll, where a write waits for room as a read waits for data, or in write."""
    try:
        tasks = [int(task) for task in os.listdir("/proc/%d/task" % pid)]
    except OSError:
        return False
    return any(waiting_for_input(task, no_keys) or in_write(task) for task in tasks)


def summary(d, name="s.json"):
    with open(os.path.join(d, name)) as f:
        return json.load(f)


# ---------------------------------------------------------------------------------------------
# The cases: each a function of (test, prog, d), d a scratch directory of its own.
# ---------------------------------------------------------------------------------------------

def piped_input_with_pauses(t, prog, d):
    # The whole parse and every code line, as from a regular file; a short read is no end.
    rc, code, ref = reference(prog, d, LONG[prog])
    r, w = os.pipe()
    p = start(prog, ["--batch", "--summary=s.json", "/dev/stdin"], d, stdin=r)
    os.close(r)
    feed(p, w, LONG[prog])
    out, err = ended(p, d)
    t.assertEqual((p.returncode, out), (rc, code), err)
    t.assertEqual(summary(d), ref)
    t.assertTrue(ref["accepted"])


def fifo_writer_that_pauses(t, prog, d):
    rc, code, ref = reference(prog, d, LONG[prog])
    fifo = os.path.join(d, "in")
    os.mkfifo(fifo)
    w = os.open(fifo, os.O_RDWR)  # the writer is there before the program opens the FIFO
    p = start(prog, ["--batch", "--summary=s.json", "in"], d)
    # O_RDWR holds a reader too: the program's wait shows it has opened the FIFO
    wait_until(lambda: waiting_for_input(p.pid, no_keys), "the program's wait for the FIFO")
    feed(p, w, LONG[prog])
    out, err = ended(p, d)
    t.assertEqual((p.returncode, out), (rc, code), err)
    t.assertEqual(summary(d), ref)


def fatal_stop_on_a_pipe(t, prog, d):
    # The status of a fatal stop is its own failure's, never that of probing the pipe.
    deep = {"lr": "(" * 3000 + "a" + ")" * 3000 + "\n", "ll": "a=" + "(" * 3000 + "b" + ")" * 3000 + ";\n"}[prog]
    rc, _, _ = reference(prog, d, deep)
    r, w = os.pipe()
    p = start(prog, ["--batch", "/dev/stdin"], d, stdin=r)
    os.close(r)
    feed(p, w, deep)
    err = ended(p, d)[1]
    t.assertEqual(p.returncode, rc, err)
    t.assertNotIn(p.returncode, (0, 11, 29), err)


def stalled_fifo(option, keys):
    """A run whose trace or log goes to a FIFO whose reader takes nothing: once the FIFO is full
    and the run waits on it, SIGINT ends the run, with the signal's status and a summary."""
    def case(t, prog, d):
        with open(os.path.join(d, "in"), "w") as f:
            f.write(LONG[prog] * 20)
        fifo = os.path.join(d, "f")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # there, and never reading
        try:
            p = start(prog, option + ["--summary=s.json", "in"], d, stdin=subprocess.PIPE)
            p.stdin.write(keys)
            p.stdin.close()
            p.stdin = None
            wait_until(lambda: pipe_unread(reader) >= 65536 and waits_in_a_write(p.pid), "a full FIFO")
            p.send_signal(signal.SIGINT)
            err = ended(p, d)[1]
        finally:
            os.close(reader)
        batch = "--batch" in option
        t.assertEqual(p.returncode, 130 if batch else 1, err)  # 1: a noninteractive run's log failed
        what = "f" if batch else "log f"
        t.assertIn(("%s: Interrupted system call" % what).encode(), err)
        t.assertTrue(summary(d)["quit"])
    return case


def run(prog, args, d, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw):
    return subprocess.run([program(prog)] + args, cwd=d, env=env(), stdout=stdout, stderr=stderr,
                          timeout=60, **kw)


def write(d, name, data):
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(d, name):
    with open(os.path.join(d, name), "rb") as f:
        return f.read()


def page_data(d, name):
    text = read(d, name).decode()
    start = text.index('<script id="run-data" type="application/json">') + 46
    return json.loads(text[start:text.index("</script>", start)])


LATIN1 = b"caf\xe9.expr"  # a name that is not UTF-8


def not_utf8_name(option, check):
    """Each output option with an input named in bytes that are not UTF-8, missing (the run
    did not start, and says so in the file) and there."""
    def case(t, prog, d):
        args = [a.encode() for a in ["--batch"] + option]
        for there in (False, True):
            if there:
                with open(os.path.join(d.encode(), LATIN1), "w") as f:
                    f.write(TEXT[prog])
            p = subprocess.run([program(prog).encode()] + args + [LATIN1], cwd=d, env=env(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            t.assertEqual(p.returncode, 0 if there else 1, p.stderr)
            end = check(d)
            if not there:
                t.assertEqual(end["fatal"], "the run did not start: caf\u00e9.expr: No such file or directory")
    return case


def trace_end(d):
    return json.loads(read(d, "t.jsonl").decode().splitlines()[-1])


def standard_stream_to_a_file(stream, append):
    """--trace onto /dev/stdout or /dev/stderr, that stream sent to a regular file (> or >>):
    the trace comes after what the stream wrote, and nothing of it is lost."""
    def case(t, prog, d):
        text = TEXT[prog].replace(";", "") if stream == "stderr" else TEXT[prog]  # a syntax error on stderr
        write(d, "in", text + "+\n")
        alone = run(prog, ["--batch", "in"], d)
        write(d, "file", "what the file held\n")
        with open(os.path.join(d, "file"), "ab" if append else "wb") as f:
            kw = {stream: f}
            p = run(prog, ["--batch", "--trace=/dev/" + stream, "in"], d, **kw)
        t.assertEqual(p.returncode, alone.returncode, p.stderr)
        lines = read(d, "file").decode().splitlines(keepends=True)
        held = ["what the file held\n"] if append else []
        t.assertEqual(lines[:len(held)], held)
        lines = lines[len(held):]
        own = "".join(line for line in lines if not line.startswith("{"))
        t.assertEqual(own, getattr(alone, stream).decode())
        objects = [json.loads(line) for line in lines if line.startswith("{")]
        t.assertTrue(objects[-1]["end"])
    return case


def summary_to_stdout_on_a_pipe(t, prog, d):
    # The code first, then the summary, as in a file.
    write(d, "in", LONG[prog])
    p = run(prog, ["--batch", "--summary=/dev/stdout", "in"], d)
    lines = p.stdout.decode().splitlines()
    t.assertEqual(p.returncode, 0, p.stderr)
    t.assertEqual("\n".join(lines[:-1]) + "\n", run(prog, ["--batch", "in"], d).stdout.decode())
    t.assertTrue(json.loads(lines[-1])["accepted"])


def temporaries(d):
    return [n for n in os.listdir(d) if n.startswith(".p.html.")]


def stopped(pid):
    """Whether the process is in the stopped state (SIGSTOP taken)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "T"
    except OSError:
        return False


def double_signal_during_the_page_write(t, prog, d):
    # Held still (SIGSTOP) while it has the page's temporary file open, the run gets SIGTERM
    # and SIGHUP: the second, while the first waits, ends it by the default action. The
    # temporary file goes with it.
    write(d, "in", LONG[prog] * 8)
    for attempt in range(20):  # until the stop falls inside the page's write
        p = start(prog, ["--batch", "--html=p.html", "in"], d)
        fds = "/proc/%d/fd" % p.pid

        def writing():  # the temporary file open, and the page's first bytes in it
            try:
                paths = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
                return any("/.p.html." in path and os.path.getsize(path) > 0 for path in paths)
            except OSError:
                return False
        wait_until(lambda: p.poll() is not None or writing(), "the page's write")
        os.kill(p.pid, signal.SIGSTOP)
        # The stop takes effect when the program next enters the kernel: until then it writes
        # on, and may end its page between the two signals below.
        wait_until(lambda: p.poll() is not None or stopped(p.pid), "the stop")
        if p.poll() is None and writing():
            break
        os.kill(p.pid, signal.SIGCONT)
        ended(p, d)
    else:
        t.fail("never caught the run inside the page's write")
    t.assertTrue(temporaries(d))
    os.kill(p.pid, signal.SIGTERM)
    os.kill(p.pid, signal.SIGHUP)
    os.kill(p.pid, signal.SIGCONT)
    ended(p, d)
    t.assertIn(p.returncode, (-signal.SIGTERM, -signal.SIGHUP))
    t.assertEqual(temporaries(d), [])


def signal_during_the_last_writes(t, prog, d):
    # The page goes to a FIFO the test reads; SIGTERM comes during its write: status 143, and
    # the summary, written after, says the run was cut.
    write(d, "in", LONG[prog])
    fifo = os.path.join(d, "f")
    os.mkfifo(fifo)
    r = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        p = start(prog, ["--batch", "--html=f", "--summary=s.json", "in"], d)
        wait_until(lambda: pipe_unread(r) > 0, "the page's first bytes")
        p.send_signal(signal.SIGTERM)
        os.set_blocking(r, True)
        while os.read(r, 1 << 16):
            pass
        err = ended(p, d)[1]
    finally:
        os.close(r)
    t.assertEqual(p.returncode, 143, err)
    t.assertTrue(summary(d).get("quit"), summary(d))


def long_base_names(t, prog, d):
    # The temporary file's name is cut to fit: every name the directory takes is written; one
    # longer than that is refused at the start, before any code.
    write(d, "in", TEXT[prog])
    for length in (248, 251, 255):
        page, summ = "p" * (length - 5) + ".html", "s" * length
        p = run(prog, ["--batch", "--html=" + page, "--summary=" + summ, "in"], d)
        t.assertEqual(p.returncode, 0, p.stderr)
        t.assertTrue(page_data(d, page)["end"]["accepted"])
        t.assertTrue(summary(d, summ)["accepted"])
        t.assertEqual(sorted(n for n in os.listdir(d) if n.startswith(".")), [])
    p = run(prog, ["--batch", "--summary=" + "s" * 256, "in"], d)
    t.assertEqual((p.returncode, p.stdout), (1, b""))
    t.assertIn(b"File name too long", p.stderr)


# A user who is not root, who may still find and read every file (so the test's own directory
# serves), but writes only where the mode lets nobody write.
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
             "--inh-caps=+dac_read_search", "--ambient-caps=+dac_read_search"]


def as_nobody_refused_at_start(option):
    """A page or summary in a directory nobody may write in is refused at the start (status 1,
    no code), also through a link into that directory."""
    def case(t, prog, d):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            t.skipTest("needs root and setpriv to run as nobody")
        os.chmod(d, 0o777)
        write(d, "in", TEXT[prog])
        os.mkdir(os.path.join(d, "ro"))
        write(d, "ro/old.html", "old page\n")
        os.chmod(os.path.join(d, "ro"), 0o555)
        os.symlink("ro/old.html", os.path.join(d, "l.html"))
        p = subprocess.run(AS_NOBODY + [program(prog), "--batch", option, "in"], cwd=d, env=env(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        t.assertEqual((p.returncode, p.stdout), (1, b""), p.stderr)
        t.assertIn(b"Permission denied", p.stderr)
        t.assertEqual(read(d, "ro/old.html"), b"old page\n")
    return case


def new_files_honour_the_umask(t, prog, d):
    write(d, "in", TEXT[prog])
    p = run(prog, ["--batch", "--html=p.html", "--summary=s.json", "--trace=t.jsonl", "in"], d,
            preexec_fn=lambda: os.umask(0o027))
    t.assertEqual(p.returncode, 0, p.stderr)
    for name in ("p.html", "s.json", "t.jsonl"):
        t.assertEqual(os.stat(os.path.join(d, name)).st_mode & 0o777, 0o640, name)


def old_longer_trace_is_emptied(t, prog, d):
    write(d, "in", TEXT[prog])
    write(d, "t.jsonl", ('{"step":0,"old":"%s"}\n' % ("x" * 200)) * 2000)
    p = run(prog, ["--batch", "--trace=t.jsonl", "in"], d)
    t.assertEqual(p.returncode, 0, p.stderr)
    lines = read(d, "t.jsonl").decode().splitlines()
    t.assertTrue(json.loads(lines[-1])["end"], lines[-1][:100])
    t.assertNotIn('"old"', read(d, "t.jsonl").decode())


def log_opened_again_by_its_own_name(t, prog, d):
    # l with the log open, named as the log again, starts it afresh (it is not refused as
    # "the log"): it gets what a second log of another name gets.
    write(d, "in", TEXT[prog])
    logs = {}
    for name in ("log", "two"):
        p = run(prog, ["in"], d, input=b"l\nyn " + b"l" + name.encode() + b"\nnng")
        t.assertEqual(p.returncode, 0, p.stderr)
        logs[name] = read(d, name)
    t.assertEqual(logs["log"], logs["two"])
    t.assertTrue(logs["two"])


def short_option_with_more_letters(t, prog, d):
    # -hx is no -h: it is passed on (and ignored), and the run is the run without it.
    write(d, "in", TEXT[prog])
    p = run(prog, ["-hx", "--batch", "in"], d)
    alone = run(prog, ["--batch", "in"], d)
    t.assertEqual((p.returncode, p.stdout), (0, alone.stdout), p.stderr)


def stalled_standard_output(t, prog, d):
    # The code goes to a pipe whose reader takes nothing: SIGINT ends the run all the same,
    # the code that could not be written told, the summary written.
    write(d, "in", LONG[prog] * 20)
    r, w = os.pipe()
    try:
        p = start(prog, ["--batch", "--summary=s.json", "in"], d, stdout=w)
        os.close(w)
        wait_until(lambda: pipe_unread(r) >= 65536 and waits_in_a_write(p.pid), "a full pipe")
        p.send_signal(signal.SIGINT)
        err = ended(p, d)[1]
    finally:
        os.close(r)
    t.assertEqual(p.returncode, 130, err)
    t.assertIn(b"standard output: Interrupted system call", err)
    t.assertTrue(summary(d)["quit"])


# name, programs, case
CASES = [
    ("piped_input_with_pauses", ("lr", "ll"), piped_input_with_pauses),
    ("fifo_writer_that_pauses", ("lr", "ll"), fifo_writer_that_pauses),
    ("fatal_stop_on_a_pipe", ("lr",), fatal_stop_on_a_pipe),
    ("stalled_fifo_trace_sigint", ("lr", "ll"), stalled_fifo(["--batch", "--trace=f"], b"")),
    ("stalled_fifo_log_sigint", ("lr", "ll"), stalled_fifo([], b"lf\n\n\n\n\n\n\nn")),
    ("stalled_standard_output_sigint", ("lr", "ll"), stalled_standard_output),
    ("not_utf8_name_trace", ("lr", "ll"), not_utf8_name(["--trace=t.jsonl"], trace_end)),
    ("not_utf8_name_summary", ("lr", "ll"), not_utf8_name(["--summary=s.json"], summary)),
    ("not_utf8_name_page", ("lr", "ll"), not_utf8_name(["--html=p.html"], lambda d: page_data(d, "p.html")["end"])),
    ("not_utf8_name_all", ("lr",), not_utf8_name(["--trace=t.jsonl", "--summary=s.json", "--html=p.html"],
                                                 lambda d: (page_data(d, "p.html"), summary(d), trace_end(d))[2])),
    ("trace_to_stdout_in_a_file", ("lr", "ll"), standard_stream_to_a_file("stdout", False)),
    ("trace_to_stdout_appended", ("lr", "ll"), standard_stream_to_a_file("stdout", True)),
    ("trace_to_stderr_in_a_file", ("lr", "ll"), standard_stream_to_a_file("stderr", False)),
    ("trace_to_stderr_appended", ("lr", "ll"), standard_stream_to_a_file("stderr", True)),
    ("summary_to_stdout_on_a_pipe", ("lr", "ll"), summary_to_stdout_on_a_pipe),
    ("double_signal_during_the_page_write", ("lr", "ll"), double_signal_during_the_page_write),
    ("signal_during_the_last_writes", ("lr", "ll"), signal_during_the_last_writes),
    ("long_base_names", ("lr", "ll"), long_base_names),
    ("page_in_unwritable_directory_as_nobody", ("lr",), as_nobody_refused_at_start("--html=ro/p.html")),
    ("summary_through_link_into_unwritable_directory_as_nobody", ("ll",),
     as_nobody_refused_at_start("--summary=l.html")),
    ("new_files_honour_the_umask", ("lr", "ll"), new_files_honour_the_umask),
    ("old_longer_trace_is_emptied", ("lr", "ll"), old_longer_trace_is_emptied),
    ("log_opened_again_by_its_own_name", ("lr", "ll"), log_opened_again_by_its_own_name),
    ("short_option_with_more_letters", ("lr", "ll"), short_option_with_more_letters),
]


class Seams(unittest.TestCase):

    def test_cases(self):
        for name, progs, case in CASES:
            for prog in progs:
                with self.subTest(name, prog=prog):
                    d = tempfile.mkdtemp(prefix="e2e_seams_")
                    try:
                        case(self, prog, d)
                    finally:
                        shutil.rmtree(d, True)


if __name__ == "__main__":
    main()
