#!/usr/bin/python3
"""Every text the program writes or shows is German whatever the locale: the command-line
modes' lines and failures, the desktop application's messages, and the dialogs' titles,
texts and buttons (also the toolkit's own words), under the C and en_US locales.
Argument 1: the binary."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import tray_host  # noqa: E402
from tray_host import App, Watcher, check, failures, run_on_private_bus, wait_for  # noqa: E402
from xsession import XServer  # noqa: E402

BIN = tray_host.BIN

# Words of English messages (the system's, the toolkit's, or our own from before) that no
# German text of the program holds. Switch names, variables, paths and file names are left
# out before the check (see words()), so "--help" or "settings.ini" count for nothing.
ENGLISH = set("""
    the and or not no is are be been has have had of to from for with without by on at this
    that which while cannot can could would should does did lost connection open opened close
    closed quit about credits license website failed failure error denied permission such file
    files directory folder found unable invalid missing usage options settings setting saved
    ignored entry running program screen server refused reply timeout reached service provided
    already still needs requires expected value memory space device system unknown show hide
    regular larger than create remove write read cancel yes
""".split())

LOCALES = {
    "C": {"LC_ALL": "C", "LANG": "C"},
    "C.UTF-8": {"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"},
    "en_US.UTF-8": {"LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8", "LANGUAGE": "en_US:en"},
}


def words(text):
    """The words of a text in which English could show, lower-cased."""
    found = []
    for token in text.split():
        # A GLib error domain (g-file-error-quark) names a code, not a message.
        if token.startswith("-") or token.endswith("-quark") or any(c in token for c in "=/$_"):
            continue
        found += [w.lower() for w in re.findall(r"[A-Za-z']+", token)]
    return found


def check_german(what, text):
    english = sorted(set(w for w in words(text) if w in ENGLISH))
    check(not english, "%s: English %s in %r" % (what, english, text))


def clean_env(home, locale):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LEDGEMETER_", "LC_", "GTK_")) and k not in ("LANG", "LANGUAGE")}
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DISPLAY", None)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home)
    env.update(LOCALES[locale])
    return env


def blocked(home, name):
    """A plain file where the program wants a folder."""
    path = os.path.join(home, "config", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("in the way\n")


def settings_folder(home, _):
    os.makedirs(os.path.join(home, "config", "ledgemeter", "settings.ini"))


def autostart_fifo(home, _):
    os.makedirs(os.path.join(home, "config", "autostart"))
    os.mkfifo(os.path.join(home, "config", "autostart", "ledgemeter.desktop"))


# (name, arguments, changes to the environment, preparation of the home folder, status)
MODES = [
    ("help", ["--help"], {}, None, 0),
    ("version", ["--version"], {}, None, 0),
    ("sample", ["--sample", "1"], {}, None, 0),
    ("bench", ["--bench"], {}, None, 0),
    ("sample without value", ["--sample"], {}, None, 2),
    ("notch without value", ["--set-notch"], {}, None, 2),
    ("snapshot without value", ["--snapshot"], {}, None, 2),
    ("notch malformed", ["--set-notch", "wide"], {}, None, 2),
    ("notch stored", ["--set-notch", "200x32"], {}, None, 0),
    ("notch removed", ["--set-notch", "none"], {}, None, 0),
    ("notch, settings a folder", ["--set-notch", "200x32"], {}, settings_folder, 1),
    ("notch, no settings folder", ["--set-notch", "200x32"], {},
     lambda h, _: blocked(h, "ledgemeter"), 1),
    ("snapshot", ["--snapshot", "hud.png"], {}, None, 0),
    ("snapshot, no folder", ["--snapshot", "missing/hud.png"], {}, None, 1),
    ("login status", ["--login-status"], {}, None, 0),
    ("login status, entry a FIFO", ["--login-status"], {}, autostart_fifo, 0),
    ("login register, no autostart folder", ["--login-register"], {},
     lambda h, _: blocked(h, "autostart"), 1),
    ("toggle, nothing runs", ["--toggle"], {}, None, 1),
    ("quit, no bus", ["--quit"], {"DBUS_SESSION_BUS_ADDRESS": ""}, None, 1),
    ("no display", [], {}, None, 1),
    ("display that does not answer", [], {"DISPLAY": ":999"}, None, 1),
]


def command_line_modes(root):
    for locale in ("C", "en_US.UTF-8"):
        for name, args, changes, prepare, status in MODES:
            home = tempfile.mkdtemp(dir=root)
            env = clean_env(home, locale)
            env.update(changes)
            if prepare:
                prepare(home, env)
            result = subprocess.run([BIN] + args, env=env, cwd=home, capture_output=True,
                                    timeout=60)
            what = "%s under %s" % (name, locale)
            out = result.stdout.decode("utf-8", "replace")
            err = result.stderr.decode("utf-8", "replace")
            # Each case must reach the text it is here for, or it checks nothing.
            check(result.returncode == status,
                  "%s: status %d, expected %d (stderr %r)" % (what, result.returncode, status, err))
            check(out or err, "%s: wrote nothing" % what)
            check_german(what + ", standard output", out)
            check_german(what + ", standard error", err)


def without_debug(text):
    """The lines of a text that are no debug lines (those are English diagnostics)."""
    return "\n".join(line for line in text.splitlines() if "-DEBUG" not in line)


def dialog_lines(stderr):
    """The texts of each dialog shown, from its debug line: title first, then its labels."""
    return [line.split("Dialog: ", 1)[1].split(" | ")
            for line in stderr.splitlines() if "-DEBUG" in line and "Dialog: " in line]


class Started(App):
    """The program on the tray host's bus, its output going to files (a pipe nobody reads
    while it runs could fill up with debug lines and stop it)."""

    def __init__(self, env, folder):
        self.out_path = os.path.join(folder, "stdout")
        self.err_path = os.path.join(folder, "stderr")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([BIN], env=env, stdout=out, stderr=err)
        self.name = "%s-%d-1" % (tray_host.ITEM, self.proc.pid)
        self.client = tray_host.new_connection()

    def output(self):
        read = lambda path: open(path, encoding="utf-8", errors="replace").read()
        return read(self.out_path), read(self.err_path)


def desktop_application(root):
    for locale in ("C.UTF-8", "en_US.UTF-8"):
        server = XServer()
        watcher = Watcher()
        home = tempfile.mkdtemp(dir=root)
        env = clean_env(home, locale)
        env.update(DISPLAY=server.display, G_MESSAGES_DEBUG="ledgemeter", NO_AT_BRIDGE="1",
                   LEDGEMETER_NOTCH="200x32")
        blocked(home, "autostart")
        app = Started(env, home)
        what = "the application under %s" % locale
        try:
            if not check(wait_for(lambda: watcher.registered, 10), what + ": no tray item"):
                continue
            second = subprocess.run([BIN], env=env, capture_output=True, timeout=30)
            check_german(what + ", a second start",
                         without_debug((second.stdout + second.stderr).decode("utf-8", "replace")))

            def windows(name):
                return set(server.run("xdotool", "search", "--onlyvisible", "--name", name,
                                      check_status=False).split())

            app.click(8)
            about = wait_for(lambda: windows("^\u00dcber Ledge Meter$"), 10)
            if check(about, what + ": no About window titled \u00dcber Ledge Meter"):
                wm_class = server.run("xprop", "-id", sorted(about)[0], "WM_CLASS")
                check('"Ledge Meter"' in wm_class,
                      what + ": the About window's class is not Ledge Meter: " + wm_class)
            # The login item's alert (the autostart folder cannot be made), a window beside
            # the panel's, which has the same name.
            before = windows("^Ledge Meter$")
            app.click(6)
            check(wait_for(lambda: windows("^Ledge Meter$") - before, 10),
                  what + ": no alert window titled Ledge Meter")
            app.click(9)
            try:
                app.proc.wait(10)
            except subprocess.TimeoutExpired:
                check(False, what + ": Beenden did not end the program")
        finally:
            app.stop()
            watcher.stop()
            server.stop()
        out, err = app.output()
        dialogs = dialog_lines(err)
        titles = [d[0] for d in dialogs]
        check(titles == ["\u00dcber Ledge Meter", "Ledge Meter"],
              what + ": dialogs shown %r" % titles)
        for texts in dialogs:
            check_german(what + ", dialog " + texts[0], "\n".join(texts))
        # The toolkit's own button and the program's own.
        check(any("Schlie\u00dfen" in d for d in dialogs), what + ": no Schlie\u00dfen button")
        check(any("OK" in d for d in dialogs), what + ": no OK button")
        check_german(what + ", standard error", without_debug(err))
        check_german(what + ", standard output", out)


def main():
    run_on_private_bus()
    root = tempfile.mkdtemp(prefix="lm-german-")
    try:
        command_line_modes(root)
        desktop_application(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("German texts: all checks passed")


if __name__ == "__main__":
    main()
