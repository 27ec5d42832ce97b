#!/usr/bin/env python3
"""idl/gen_idl.py on a copy of the IDL and of the files it writes: a changed file is named with its
first differing line, `make idl` restores it, one IDL row reaches the C header, the attribute table
and the Python constants, and a bad row or a missing marker is refused with nothing written.

    gen_idl_test.py <source root> [unittest arguments]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
GENERATOR = os.path.join(SOURCE, "idl", "gen_idl.py")
IDL = "idl/halvex.idl"
HEADER, TABLE, CONSTANTS = "include/halvx.h", "src/ivic/attribute_table.cpp", "python/halvx/constants.py"
OUTPUTS = ["include/halvx/interfaces.h", "src/api/type_library_data.cpp", "src/api/interface_shims.h",
           HEADER, TABLE, CONSTANTS]


class GeneratorTest(unittest.TestCase):
    """A temporary source root holding copies of the IDL and of every output."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="gen_idl_test.")
        self.addCleanup(shutil.rmtree, self.root)
        for rel in [IDL] + OUTPUTS:
            os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
            shutil.copyfile(os.path.join(SOURCE, rel), self.path(rel))
        self.original = {rel: self.read(rel) for rel in [IDL] + OUTPUTS}

    def path(self, rel):
        return os.path.join(self.root, rel)

    def read(self, rel):
        with open(self.path(rel), encoding="utf-8", newline="") as f:
            return f.read()

    def write(self, rel, text):
        with open(self.path(rel), "w", encoding="utf-8", newline="") as f:
            f.write(text)

    def run_generator(self, *args):
        done = subprocess.run([sys.executable, GENERATOR, *args, self.root], capture_output=True, text=True,
                              timeout=60)
        return done.returncode, done.stderr

    def line_of(self, rel, text):
        """1-based number of the first line of a file that contains text."""
        for n, line in enumerate(self.original[rel].splitlines(), 1):
            if text in line:
                return n
        self.fail(f"{rel} has no line with {text!r}")

    def add_to_last_attributes_block(self, rows):
        """Inserts rows before the IDL's last 'end'; returns the line number of the first one."""
        lines = self.original[IDL].splitlines(keepends=True)
        last_end = max(i for i, line in enumerate(lines) if line.strip() == "end")
        self.write(IDL, "".join(lines[:last_end] + [f"  {row}\n" for row in rows] + lines[last_end:]))
        return last_end + 1

    def assert_outputs_unchanged(self):
        for rel in OUTPUTS:
            self.assertEqual(self.read(rel), self.original[rel], rel)


class DriftTest(GeneratorTest):
    def test_the_committed_files_are_what_the_idl_gives(self):
        self.assertEqual(self.run_generator("--check"), (0, ""))

    def test_a_changed_file_is_named_with_its_first_differing_line(self):
        def edit(rel, old, new):
            def apply():
                self.write(rel, self.original[rel].replace(old, new, 1))
            return apply

        def remove(rel):
            return lambda: os.remove(self.path(rel))

        ovp = "#define HALVX_ATTR_OUTPUT_OVP 1150005u"
        cache_row = "    HX_RW(1050004, IVI_ATTR_CACHE, Op, BoolConv, Cache),\n"
        simulate_row = "    HX_RW(1050005, IVI_ATTR_SIMULATE, Op, BoolConv, Simulate),\n"
        cache_constant = "    IVI_ATTR_CACHE = 1050004\n"
        shims = self.original["src/api/type_library_data.cpp"]
        # (label, file, change, line it names, committed text, generated text)
        cases = [
            ("an ID in the header block", HEADER, edit(HEADER, ovp, "#define HALVX_ATTR_OUTPUT_OVP 1150055u"),
             self.line_of(HEADER, ovp), "1150055u", "1150005u"),
            ("two rows of the table swapped", TABLE,
             edit(TABLE, cache_row + simulate_row, simulate_row + cache_row),
             self.line_of(TABLE, "IVI_ATTR_CACHE,"), "IVI_ATTR_SIMULATE", "IVI_ATTR_CACHE"),
            ("a Python constant dropped", CONSTANTS, edit(CONSTANTS, cache_constant, ""),
             self.line_of(CONSTANTS, "IVI_ATTR_CACHE = "), "IVI_ATTR_SIMULATE = 1050005", "IVI_ATTR_CACHE = 1050004"),
            ("a whole generated file edited", "include/halvx/interfaces.h",
             edit("include/halvx/interfaces.h", "#pragma once", "#pragma  once"),
             self.line_of("include/halvx/interfaces.h", "#pragma once"), "#pragma  once", "#pragma once"),
            ("the final newline lost", "src/api/type_library_data.cpp",
             lambda: self.write("src/api/type_library_data.cpp", shims[:-1]),
             len(shims.splitlines()), "'}  // namespace halvx::api::typelib'", r"'}  // namespace halvx::api::typelib\n'"),
            ("a line added after the end", "src/api/interface_shims.h",
             lambda: self.write("src/api/interface_shims.h", self.original["src/api/interface_shims.h"] + "x\n"),
             len(self.original["src/api/interface_shims.h"].splitlines()) + 1, "x", "(end of file)"),
        ]
        for label, rel, change, line, committed, generated in cases:
            with self.subTest(label):
                change()
                status, err = self.run_generator("--check")
                self.assertEqual(status, 1)
                self.assertEqual(len(re.findall(r"^gen_idl: ", err, re.M)), 1, err)
                self.assertIn(f"gen_idl: {rel}:{line}: not what {IDL} gives; run `make idl`", err)
                self.assertRegex(err, rf"committed: .*{re.escape(committed)}")
                self.assertRegex(err, rf"generated: .*{re.escape(generated)}")
                self.assertEqual(self.run_generator(), (0, ""))
                self.assertEqual(self.read(rel), self.original[rel])
                self.assertEqual(self.run_generator("--check"), (0, ""))

        os.remove(self.path("src/api/interface_shims.h"))
        self.assertEqual(self.run_generator("--check"), (1, "gen_idl: src/api/interface_shims.h: missing; run `make idl`\n"))
        self.assertEqual(self.run_generator(), (0, ""))
        self.assert_outputs_unchanged()

    def test_the_hand_written_parts_around_a_block_are_kept(self):
        edited = {HEADER: self.original[HEADER].replace("typedef uint32_t ViSession;", "typedef  uint32_t ViSession;"),
                  TABLE: self.original[TABLE] + "// a line of its own\n",
                  CONSTANTS: "# first\n" + self.original[CONSTANTS]}
        for rel, text in edited.items():
            self.write(rel, text)
        self.assertEqual(self.run_generator("--check"), (0, ""))
        self.write(IDL, self.original[IDL].replace("= 1150040  ViBoolean", "= 1150041  ViBoolean"))
        self.assertEqual(self.run_generator(), (0, ""))
        for rel, text in edited.items():
            self.assertEqual(self.read(rel), text.replace("1150040", "1150041"), rel)

    def test_a_missing_or_doubled_marker_is_refused_and_nothing_is_written(self):
        begin = "# Generated from idl/halvex.idl by idl/gen_idl.py: do not edit down to the end marker.\n"
        end = "/* End of the lines generated from idl/halvex.idl. */\n"
        table_begin = "// Generated from idl/halvex.idl by idl/gen_idl.py: do not edit down to the end marker.\n"
        table_end = "// End of the lines generated from idl/halvex.idl.\n"
        cases = [
            ("no end marker", HEADER, self.original[HEADER].replace(end, ""), "no line '/* End of the lines"),
            ("two begin markers", CONSTANTS, self.original[CONSTANTS].replace(begin, begin + begin),
             "more than one line '# Generated"),
            ("markers swapped", TABLE,
             self.original[TABLE].replace(table_begin, "SWAP").replace(table_end, table_begin).replace("SWAP", table_end),
             "the end marker comes before the begin marker"),
        ]
        # A change the generator would otherwise write, so that "nothing written" means something.
        self.write(IDL, self.original[IDL].replace("= 1150040  ViBoolean", "= 1150041  ViBoolean"))
        for label, rel, text, message in cases:
            with self.subTest(label):
                self.write(rel, text)
                for mode in (["--check"], []):
                    status, err = self.run_generator(*mode)
                    self.assertEqual(status, 1)
                    self.assertTrue(err.startswith(f"gen_idl: {rel}: "), err)
                    self.assertIn(message, err)
                self.assertEqual(self.read(rel), text)
                self.write(rel, self.original[rel])
                self.assert_outputs_unchanged()


class AttributeRowTest(GeneratorTest):
    def test_one_row_reaches_the_header_the_table_and_the_python_constants(self):
        # (IDL row, table row, header comment, Python types)
        rows = [
            ("HALVX_ATTR_A = 1150041 ViReal64 RW IHalvexOutputChannel.OVP channel",
             "HX_CRW(1150041, HALVX_ATTR_A, Ch, Real64Conv, OVP)", "ViReal64, RW, channel", '"real64", True, True'),
            ("HALVX_ATTR_B = 1150042 ViInt32 R IHalvexStatusStandardEvent.Event",
             "HX_R(1150042, HALVX_ATTR_B, StEsr, Byte8Conv, Event)", "ViInt32, R", '"int32", False, False'),
            ("HALVX_ATTR_C = 1150043 ViInt32 RW IHalvexOutputChannelStatusOperation.Enable channel \"low 16 bits\"",
             "HX_CRW(1150043, HALVX_ATTR_C, ChOper, Int16Conv, Enable)", "ViInt32, RW, channel, low 16 bits",
             '"int32", True, True'),
            ("HALVX_ATTR_D = 1150044 ViInt32 RW IHalvexSystemCONFigure.OneControl",
             "HX_RW(1150044, HALVX_ATTR_D, Cfg, Int32Conv, OneControl)", "ViInt32, RW", '"int32", True, False'),
            ("HALVX_ATTR_E = 1150045 ViString R IIviDriverIdentity.Identifier session0",
             "HX_S0(1150045, HALVX_ATTR_E, Id, Identifier)", "ViString, R, session may be 0", '"string", False, False'),
            ("HALVX_ATTR_F = 1150046 ViInt32 R IHalvexOutputs.Count",
             "HX_R(1150046, HALVX_ATTR_F, IHalvexOutputs, Int32Conv, Count)", "ViInt32, R", '"int32", False, False'),
            ("HALVX_ATTR_G = 1150047 ViString R read:PrefixRead",
             'AttributeEntry{1150047, "HALVX_ATTR_G", AttrType::kString, false, &PrefixRead, nullptr}', "ViString, R",
             '"string", False, False'),
            ("HALVX_ATTR_H = 1150048 ViBoolean R IIviDriverOperation.Simulate session0",
             "HX_R0(1150048, HALVX_ATTR_H, Op, BoolConv, Simulate)", "ViBoolean, R, session may be 0",
             '"bool", False, False'),
        ]
        self.add_to_last_attributes_block([r[0] for r in rows])
        self.assertEqual(self.run_generator(), (0, ""))
        header, table, constants = self.read(HEADER), self.read(TABLE), self.read(CONSTANTS)
        for idl_row, table_row, comment, types in rows:
            with self.subTest(idl_row):
                name, ident = re.match(r"(\w+) = (\d+)", idl_row).groups()
                self.assertRegex(header, rf"\n#define {name} {ident}u +/\* {re.escape(comment)} \*/\n")
                self.assertIn(f"\n    {table_row},\n", table)
                self.assertIn(f"\n    {name} = {ident}\n", constants)
                self.assertIn(f"\n    Attribute.{name}: AttributeType({types}),\n", constants)
        # The new IDs join the instrument's group: after 1150040 in the header and in the Python
        # enumeration, and in the table before the class rows' group (sorted by ID).
        for text in (header, constants):
            self.assertLess(text.index("HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION"), text.index("HALVX_ATTR_A"))
            self.assertLess(text.index("HALVX_ATTR_H"), text.index("End of the lines generated"))
        self.assertRegex(table, r"Simulate\),\n\n    HX_CRW\(1250001")
        self.assertIn("RecallConfirmation),\n    HX_CRW(1150041", table)
        for rel in ("include/halvx/interfaces.h", "src/api/type_library_data.cpp", "src/api/interface_shims.h"):
            self.assertEqual(self.read(rel), self.original[rel], rel)
        self.assertEqual(self.run_generator("--check"), (0, ""))

    def test_a_bad_row_is_refused_with_its_line_and_nothing_is_written(self):
        x = "HALVX_ATTR_X = 1150041"
        cases = [
            (f"{x} ViReal64 RW INoSuch.OVP channel", "unknown interface INoSuch"),
            (f"{x} ViReal64 RW IHalvexOutputChannel.Nothing channel", "IHalvexOutputChannel has no get Nothing"),
            (f"{x} ViReal64 RW IHalvexOutputChannel.Enabled channel", "is VARIANT_BOOL, which ViReal64 cannot carry"),
            (f"{x} ViString R IHalvexSystem.IOTimeout", "is long, which ViString cannot carry"),
            (f"{x} ViBoolean R IHalvexOutputChannel.TriggerSource channel",
             "is HalvexTriggerSourceEnum, which ViBoolean cannot carry"),
            (f"{x} ViInt32 RW IHalvexStatusOperation.Condition", "RW, but IHalvexStatusOperation has no put Condition"),
            (f"{x} ViInt32 R IHalvexOutputs.Item", "IHalvexOutputs.Item takes arguments"),
            (f"{x} ViReal64 RW IHalvexOutputChannel.OVP", "needs the channel flag"),
            (f"{x} ViInt32 RW IHalvexSystem.IOTimeout channel", "not an interface of the output channel class"),
            (f"{x} ViInt32 R IHalvexTrigger.Nothing", "IHalvexTrigger has no get Nothing"),
            (f"{x} ViReal64 R IHalvexOutputChannel.OVP channel session0", "session0 is for reads"),
            (f"{x} ViInt32 RW IHalvexSystem.IOTimeout session0", "session0 is for reads"),
            (f"{x} ViString RW read:PrefixRead", "a read of its own serves R rows"),
            (f"{x} ViString R read:Prefix-Read", "malformed read function"),
            ("HALVX_ATTR_X = 1150005 ViInt32 R IHalvexOutputs.Count", "ID 1150005 is already on line"),
            ("HALVX_ATTR_OUTPUT_OVP = 1150041 ViInt32 R IHalvexOutputs.Count", "HALVX_ATTR_OUTPUT_OVP is already on line"),
            ("HALVX_ATTR_X = 0 ViInt32 R IHalvexOutputs.Count", "not a 32-bit unsigned number above 0"),
            ("HALVX_ATTR_X = 4294967296 ViInt32 R IHalvexOutputs.Count", "not a 32-bit unsigned number above 0"),
            (f"{x} ViInt64 R IHalvexOutputs.Count", "unknown attribute type 'ViInt64'"),
            (f"{x} ViInt32 W IHalvexOutputs.Count", "unknown access 'W'"),
            (f"{x} ViInt32 R IHalvexOutputs.Count perchannel", "unknown or repeated flag 'perchannel'"),
            (f"{x} ViReal64 RW IHalvexOutputChannel.OVP channel channel", "unknown or repeated flag 'channel'"),
            (f'{x} ViInt32 R IHalvexOutputs.Count "ends */ early"', "a note must be text"),
            (f"{x} ViInt32 R Count", "neither <Interface>.<Property> nor read:<Function>"),
            ("HALVX_ATTR_X 1150041 ViInt32 R IHalvexOutputs.Count", "malformed attribute"),
            ("halvx_attr_x = 1150041 ViInt32 R IHalvexOutputs.Count", "is not an upper-case C identifier"),
            ('HALVX_ATTR_X = 1150041 ViInt32 R IHalvexOutputs.Count "unterminated', "malformed attribute"),
        ]
        for row, message in cases:
            with self.subTest(row):
                line = self.add_to_last_attributes_block([row])
                for mode in (["--check"], []):
                    status, err = self.run_generator(*mode)
                    self.assertEqual(status, 1)
                    self.assertTrue(err.startswith(f"gen_idl: {IDL}: line {line}: "), err)
                    self.assertIn(message, err)
                    self.assertNotIn("Traceback", err)
                self.assert_outputs_unchanged()

    def test_a_broken_idl_is_refused_without_a_traceback(self):
        text = self.original[IDL]
        last_end = text.rindex("\nend\n")
        cases = [
            ("an unterminated attributes block", text[:last_end + 1], "unterminated block"),
            ("no attribute rows", re.sub(r"(?ms)^attributes\n.*?^end\n", "", text), "no attributes block with rows"),
            ("a named attributes block", text.replace("\nattributes\n", "\nattributes mine\n", 1), "unknown declaration"),
            ("not UTF-8", None, "codec can't decode"),
        ]
        for label, broken, message in cases:
            with self.subTest(label):
                if broken is None:
                    with open(self.path(IDL), "wb") as f:
                        f.write(text.encode() + b"# \xff\n")
                else:
                    self.write(IDL, broken)
                status, err = self.run_generator()
                self.assertEqual(status, 1)
                self.assertTrue(err.startswith(f"gen_idl: {IDL}: "), err)
                self.assertIn(message, err)
                self.assertNotIn("Traceback", err)
                self.assert_outputs_unchanged()


if __name__ == "__main__":
    unittest.main()
