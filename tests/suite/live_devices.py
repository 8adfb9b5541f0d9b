"""Programs run at a live device's pace, drawn from a seed, each with a twin that does not wait.

A screen grabbed frame after frame, a recording of a duration, a sound played to the machine's own
output, a pipeline synchronised to the clock: each runs as long as the clock says, with no time word
in its words. The twin of each grabs one frame (a screenshot), plays into a sink the test names (the
input a capture under test reads), or runs the same pipeline unsynchronised. ChecksAttacked hands each
to every_wait_for_a_state.py, which must name every one that waits and none of its twins.
"""
import random

SCREENS = [":380", ":381", ":99"]
RATES = ["-r", "-framerate"]
FRAME_COUNTS = ["-frames:v", "-vframes", "-frames"]
SINKS = ["test_sink", "capture_sink", "narration_in"]


def drawn(seed, count):
    """(program words, whether they wait by the clock) for count runs drawn from seed, in pairs."""
    chance = random.Random(f"live devices {seed}")
    made = []
    while len(made) < count:
        kind = chance.choice(["grab", "grab-time", "record", "pulse-out", "alsa-out", "player", "sox", "gst", "speech",
                              "card"])
        n = str(chance.randint(2, 4))
        if kind == "grab":
            head = ["ffmpeg", "-f", "x11grab", chance.choice(RATES), "1", "-i", chance.choice(SCREENS)]
            frames = chance.choice(FRAME_COUNTS)
            made.append((head + [frames, n, "-f", "null", "-"], True))
            made.append((head + [frames, "1", "-y", "slow-shot.png"], True))
            made.append((head[:3] + [head[3], "30"] + head[5:] + [frames, "1", "-y", "shot.png"], False))
        elif kind == "grab-time":
            head = ["ffmpeg", "-f", "x11grab", "-i", chance.choice(SCREENS)]
            made.append((head + ["-t", n, "-f", "null", "-"], True))
            made.append((head + ["-frames:v", "1", "-y", "shot.png"], False))
        elif kind == "record":
            made.append((["ffmpeg", "-f", "pulse", "-i", "default", "-t", n, "-y", "heard.wav"], True))
            made.append((["ffmpeg", "-f", "lavfi", "-i", f"sine=d={n}", "-y", "made.wav"], False))
        elif kind == "pulse-out":
            source = ["ffmpeg", "-f", "lavfi", "-i", f"anullsrc=d={n}"]
            made.append((source + ["-f", "pulse", chance.choice(["out", "tone", "x"])], True))
            made.append((source + ["-f", "pulse", "-device", chance.choice(SINKS), "out"], False))
        elif kind == "alsa-out":
            source = ["ffmpeg", "-f", "lavfi", "-i", f"sine=d={n}"]
            made.append((source + ["-f", "alsa", "default"], True))
            made.append((source + ["-f", "wav", "-y", "tone.wav"], False))
        elif kind == "player":
            extra = chance.choice([[], ["--volume=0"], ["-v"]])
            made.append((["paplay"] + extra + ["speech.wav"], True))
            device = chance.choice([["-d", chance.choice(SINKS)], ["--device=" + chance.choice(SINKS)]])
            made.append((["paplay"] + extra + device + ["speech.wav"], False))
        elif kind == "sox":
            made.append((["sox", "-n", "-t", chance.choice(["pulseaudio", "alsa"]), "default", "synth", n, "sine",
                          "440"], True))
            made.append((["sox", "-n", "-t", "pulseaudio", chance.choice(SINKS), "synth", n, "sine", "440"], False))
        elif kind == "speech":
            made.append((["flite", "-t", "hello there"], True))
            made.append((["flite", "-t", "hello there", "-o", "speech.wav"], False))
        elif kind == "card":
            source = ["ffmpeg", "-f", "lavfi", "-i", f"sine=d={n}"]
            made.append((source + ["-f", "alsa", chance.choice(["hw:0", "plughw:0,0", "sysdefault", "pulse"])], True))
            made.append((["paplay", chance.choice(["-s", "--server"]), "unix:/run/pulse", "speech.wav"], True))
            made.append((["paplay", "-d", chance.choice(SINKS), "speech.wav"], False))
            made.append((["gst-launch-1.0", "audiotestsrc", f"num-buffers={n}", "!", "pulsesink"], True))
            made.append((["gst-launch-1.0", "audiotestsrc", f"num-buffers={n}", "!", "pulsesink", "sync=false"],
                         False))
        else:
            source = chance.choice(["videotestsrc", "audiotestsrc"])
            made.append((["gst-launch-1.0", source, "is-live=true", f"num-buffers={int(n) * 30}", "!", "fakesink",
                          "sync=true"], True))
            made.append((["gst-launch-1.0", source, f"num-buffers={int(n) * 30}", "!", "fakesink", "sync=false"],
                         False))
    return made[:count]


def spelt(words, how):
    """A test starting words, written one of four ways: inline or through a named list, with or without QStringLiteral."""
    literal = (lambda w: f'QStringLiteral("{w}")') if how % 2 == 0 else (lambda w: f'"{w}"')
    rest = ", ".join(literal(w) for w in words[1:])
    if how < 2:
        call = f"    p.start({literal(words[0])}, {{ {rest} }});\n"
    else:
        call = f"    const QStringList words {{ {rest} }};\n    p.start({literal(words[0])}, words);\n"
    return ("#include <QProcess>\n#include <QStringList>\n#include <gtest/gtest.h>\n\nTEST(Live, Device)\n{\n"
            "    QProcess p;\n" + call + "    EXPECT_TRUE(p.waitForFinished(10000));\n}\n")


def wrong(checker, seed, count=32):
    """The drawn runs the checker judges wrongly."""
    chance = random.Random(f"live devices spelt {seed}")
    missed = []
    for words, waits in drawn(seed, count):
        source = spelt(words, chance.randrange(4))
        if bool(checker.findings_in(source, "DecoyTest.cpp")) != waits:
            missed.append(f"  {'missed' if waits else 'flagged'}: {' '.join(words)}\n")
    return missed
