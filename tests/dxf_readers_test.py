#!/usr/bin/python3
"""ptconv-cli's DXF files as other programs read them.

Every version's file of a few thousand points (some batches' worth), of
several colours, is read by ezdxf, recovered and audited without an error or
a fix, and what it holds is compared with what the points say: the entities,
their layers, coordinates (exactly the scaled doubles), labels, colours and
the code page. GDAL's ogrinfo reads every file and counts its features, on
each layer. A SIMA file's point names come back as ezdxf decodes them from
code page 932, ソ (whose second byte is a backslash) among them, each on
layer 点名 above its label. For R2000 and R2004 every handle is unique and
below $HANDSEED, and every owner and dictionary entry names an object of the
file. A run stopped while it writes leaves no DXF at the output.

Usage: dxf_readers_test.py PTCONV-CLI
"""

import decimal
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import ezdxf
    from ezdxf import recover
except ImportError:
    sys.exit("dxf_readers_test.py needs ezdxf: apt-get install python3-ezdxf")
if shutil.which("ogrinfo") is None:
    sys.exit("dxf_readers_test.py needs ogrinfo: apt-get install gdal-bin")

CLI = None  # set from the command line
VERSIONS = {"R12": "AC1009", "R2000": "AC1015", "R2004": "AC1018"}
SCALE = 2.0
RADIUS = 0.5
TEXT_HEIGHT = 0.25
# Colours as the points give them, and the ACI each must get: the default
# (red), pure green, blue and white, orange, and black, which the index has
# not: the darkest red.
COLOURS = {
    None: 1,
    (0, 255, 0): 3,
    (0, 0, 255): 5,
    (255, 255, 255): 7,
    (255, 128, 0): 30,
    (0, 0, 0): 18,
}


def label(z):
    """The fixed-decimal rule with 6 places: the exact value rounded to 18
    significant digits (ties to even), then half away from zero."""
    exact = decimal.Decimal(z)
    if exact == 0:
        return "0.000000"
    context = decimal.Context(prec=18, rounding=decimal.ROUND_HALF_EVEN)
    eighteen = context.plus(exact)
    text = str(eighteen.quantize(decimal.Decimal("0.000001"), rounding=decimal.ROUND_HALF_UP,
                                 context=decimal.Context(prec=60)))
    return "0.000000" if text == "-0.000000" else text


def make_points(count):
    """Lines of a coordinate file, and the points they give: scaled X, Y, Z
    and the RGB colour (None: the default)."""
    rng = random.Random(24)
    lines, points = [], []
    fixed = ["-0", "1e-7", "123456789.125", "0.1", "-42186.675"]
    colours = list(COLOURS)
    for i in range(count):
        x = f"{rng.randrange(10_000_000, 100_000_000) / 1000:.3f}"
        y = f"-{rng.randrange(0, 100_000_000) / 1000:.3f}"
        z = fixed[i] if i < len(fixed) else f"{rng.randrange(0, 1_000_000) / 1000:.3f}"
        colour = colours[i % len(colours)]
        fields = [x, y, z] + ([] if colour is None else [str(c) for c in colour])
        lines.append(",".join(fields))
        points.append((float(x) * SCALE, float(y) * SCALE, float(z) * SCALE, colour))
    return "\r\n".join(lines) + "\r\n", points


# A SIMA file's records, in Shift_JIS: point number, name, X (northing), Y
# (easting), Z. Names come without the blanks around them, a TAB within one
# as '?'; the third point has no name. A caret is written "^ ", a percent
# sign next to another "%%%", a lone one as it is, and each byte of a pair
# without a character in code page 932 (88 5E) as '?'.
SIMA = ("G00,01,names,\r\n"
        "A01,1,KBM1,100.5,200.25,10.5\r\n"
        "A01,2, ソ1 ,101,201,11\r\n"
        "A01,3,,102,202,12\r\n"
        "A01,4,表タ\t境界,-103.125,203,13\r\n"
        "A01,5,A^JB,104,204,14\r\n"
        "A01,6,50%,105,205,15\r\n"
        "A01,7,%%c5,106,206,16\r\n").encode("cp932") + b"A01,8,\x88\x5e\x88\x9f,107,207,17\r\nA99,\r\n"
SIMA_NAMES = [("KBM1", 100.5, 200.25), ("ソ1", 101, 201), ("表タ?境界", -103.125, 203), ("A^ JB", 104, 204),
              ("50%", 105, 205), ("%%%%%%c5", 106, 206), ("??亜", 107, 207)]
# The names that ezdxf's plain text and GDAL show as the file held them:
# neither takes "%%%" for a percent sign, as CAD programs of AutoCAD's kind
# do, so a name with "%%" is left out.
SHOWN_AS_HELD = {"A^ JB": "A^JB", "50%": "50%", "??亜": "??亜"}


def groups(path):
    """The file's groups, (code, value) pairs, values as bytes."""
    with open(path, "rb") as file:
        lines = file.read().split(b"\r\n")
    assert lines[-1] == b"", "the file does not end with CR LF"
    lines = lines[:-1]
    assert len(lines) % 2 == 0, "a group code without its value"
    return [(int(lines[i]), lines[i + 1]) for i in range(0, len(lines), 2)]


class DxfReaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        text, cls.points = make_points(5000)
        cls.input = os.path.join(cls.folder.name, "points.txt")
        with open(cls.input, "w", newline="") as file:
            file.write(text)
        survey = os.path.join(cls.folder.name, "survey.sim")
        with open(survey, "wb") as file:
            file.write(SIMA)
        cls.files, cls.named = {}, {}
        for version in VERSIONS:
            for source, files, name in ((cls.input, cls.files, "plan"), (survey, cls.named, "named")):
                path = os.path.join(cls.folder.name, f"{name}-{version}.DXF")
                subprocess.run([CLI, "--scale", str(SCALE), "--radius", str(RADIUS), "--text-height",
                                str(TEXT_HEIGHT), "--dxf-version", version, source, path], check=True)
                files[version] = path

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_ezdxf_recovers_and_audits_every_version_and_reads_what_the_points_say(self):
        for version, path in self.files.items():
            with self.subTest(version=version):
                doc, recovered = recover.readfile(path)
                self.assertEqual([e.message for e in recovered.errors], [])
                self.assertEqual([f.message for f in recovered.fixes], [])
                audit = doc.audit()
                self.assertEqual([e.message for e in audit.errors], [])
                self.assertEqual([f.message for f in audit.fixes], [])
                self.assertEqual(doc.dxfversion, VERSIONS[version])
                self.assertEqual(doc.header["$DWGCODEPAGE"], "ANSI_932")
                self.assertTrue({"0", "点", "円", "標高"} <= {layer.dxf.name for layer in doc.layers})
                # LibreCAD draws a text in its own font of the style's name; its KST32B has the kana and kanji
                # of the names.
                self.assertEqual(doc.styles.get("KST32B").dxf.font, "txt")
                entities = list(doc.modelspace())
                self.assertEqual([e.dxftype() for e in entities], ["POINT", "CIRCLE", "TEXT"] * len(self.points))
                for i, (x, y, z, colour) in enumerate(self.points):
                    point, circle, text = entities[3 * i:3 * i + 3]
                    where = f"point {i + 1}"
                    self.assertEqual(tuple(point.dxf.location), (x, y, z), where)
                    self.assertEqual(tuple(circle.dxf.center), (x, y, 0), where)
                    self.assertEqual(circle.dxf.radius, RADIUS, where)
                    self.assertEqual(tuple(text.dxf.insert), (x + RADIUS, y, 0), where)
                    self.assertEqual(text.dxf.text, label(z), where)
                    self.assertEqual(text.dxf.height, TEXT_HEIGHT, where)
                    self.assertEqual((text.dxf.halign, text.dxf.valign), (0, 0), where)
                    self.assertEqual(text.dxf.style.upper(), "STANDARD", where)  # names are of any case
                    self.assertEqual([e.dxf.layer for e in (point, circle, text)], ["点", "円", "標高"], where)
                    for entity in (point, circle, text):
                        self.assertEqual(entity.dxf.color, COLOURS[colour], where)
                        true_colour = entity.rgb if version == "R2004" else None
                        expected = (colour or (255, 0, 0)) if version == "R2004" else None
                        self.assertEqual(true_colour if true_colour is None else tuple(true_colour), expected, where)

    def test_ezdxf_reads_the_names_of_a_sima_file_above_their_labels(self):
        for version, path in self.named.items():
            with self.subTest(version=version):
                doc, recovered = recover.readfile(path)
                self.assertEqual([e.message for e in recovered.errors], [])
                self.assertEqual([f.message for f in recovered.fixes], [])
                audit = doc.audit()
                self.assertEqual([e.message for e in audit.errors], [])
                self.assertEqual([f.message for f in audit.fixes], [])
                self.assertIn("点名", {layer.dxf.name for layer in doc.layers})
                entities = list(doc.modelspace())
                # Each name right after its point's label; the third point has none.
                unnamed = ["点", "円", "標高"]
                self.assertEqual([e.dxf.layer for e in entities],
                                 (unnamed + ["点名"]) * 2 + unnamed * 2 + ["点名"] + (unnamed + ["点名"]) * 4)
                named = [e for e in entities if e.dxf.layer == "点名"]
                self.assertEqual(len(named), len(SIMA_NAMES))
                for text, (name, northing, easting) in zip(named, SIMA_NAMES):
                    self.assertEqual(text.dxftype(), "TEXT", name)
                    self.assertEqual(text.dxf.text, name)
                    if name in SHOWN_AS_HELD:
                        self.assertEqual(text.plain_text(), SHOWN_AS_HELD[name])
                    self.assertEqual(tuple(text.dxf.insert),
                                     (easting * SCALE + RADIUS, northing * SCALE + 1.5 * TEXT_HEIGHT, 0), name)
                    self.assertEqual(text.dxf.height, TEXT_HEIGHT, name)
                    self.assertEqual(text.dxf.style, "KST32B", name)
                counted = subprocess.run(
                    ["ogrinfo", "-ro", "-q", "-sql", "SELECT COUNT(*) FROM entities WHERE Layer = '点名'", path],
                    check=True, capture_output=True, text=True).stdout
                self.assertIn(f"COUNT_* (Integer) = {len(SIMA_NAMES)}\n", counted)
                texts = subprocess.run(["ogrinfo", "-ro", "-q", "-al", "-where", "Layer = '点名'", path], check=True,
                                       capture_output=True, text=True).stdout
                shown = [line.split(" = ", 1)[1] for line in texts.splitlines()
                         if line.strip().startswith("Text (String) = ")]
                self.assertEqual([s for s in shown if s in SHOWN_AS_HELD.values()], list(SHOWN_AS_HELD.values()))

    def test_ogrinfo_reads_every_version_and_counts_its_features_on_each_layer(self):
        for version, path in self.files.items():
            with self.subTest(version=version):
                summary = subprocess.run(["ogrinfo", "-ro", "-so", "-al", path], check=True, capture_output=True,
                                         text=True).stdout
                self.assertIn(f"Feature Count: {3 * len(self.points)}\n", summary)
                for layer in ("点", "円", "標高"):
                    counted = subprocess.run(
                        ["ogrinfo", "-ro", "-q", "-sql", f"SELECT COUNT(*) FROM entities WHERE Layer = '{layer}'",
                         path], check=True, capture_output=True, text=True).stdout
                    self.assertIn(f"COUNT_* (Integer) = {len(self.points)}\n", counted, layer)

    def test_handles_are_unique_below_the_seed_and_every_reference_resolves(self):
        for version, path in [(v, files[v]) for v in ("R2000", "R2004") for files in (self.files, self.named)]:
            with self.subTest(path=os.path.basename(path)):
                file = groups(path)
                seed = next(int(file[i + 1][1], 16) for i, group in enumerate(file) if group == (9, b"$HANDSEED"))
                # The objects, each from its group 0 on; the markers of sections and tables are none.
                starts = [i for i, (code, _) in enumerate(file) if code == 0] + [len(file)]
                objects = [file[begin:end] for begin, end in zip(starts, starts[1:])
                           if file[begin][1] not in (b"SECTION", b"ENDSEC", b"ENDTAB", b"EOF")]
                handles = []
                for groups_of_object in objects:
                    # A dimension style's handle is group 105, as 5 is one of its variables.
                    code = 105 if groups_of_object[0][1] == b"DIMSTYLE" else 5
                    own = [int(value, 16) for c, value in groups_of_object if c == code]
                    self.assertEqual(len(own), 1, groups_of_object[:3])
                    handles += own
                self.assertEqual(len(handles), len(set(handles)), "a handle given twice")
                self.assertLess(max(handles), seed)
                known = set(handles)
                for code, value in file:
                    if code in (330, 350):
                        self.assertTrue(value == b"0" or int(value, 16) in known, f"{code} {value}")

    def test_a_run_stopped_while_it_writes_leaves_no_dxf(self):
        folder = tempfile.mkdtemp(dir=self.folder.name)
        points = os.path.join(folder, "many.txt")
        with open(points, "w") as file:
            file.write("12345.678,23456.789,123.456\n" * 1_000_000)
        output = os.path.join(folder, "plan.dxf")
        run = subprocess.Popen([CLI, "--dxf-version", "R2004", points, output], stderr=subprocess.DEVNULL)
        # Once it writes beside the output.
        for _ in range(1000):
            aside = [name for name in os.listdir(folder) if name.startswith(".plan.dxf.ptconv-")]
            if aside and os.path.getsize(os.path.join(folder, aside[0])) > 0:
                break
            time.sleep(0.005)
        else:
            self.fail("it never began to write")
        run.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(), 128 + signal.SIGTERM)
        self.assertEqual(sorted(os.listdir(folder)), ["many.txt"])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    CLI = sys.argv.pop()
    unittest.main(verbosity=2)
