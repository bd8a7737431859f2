#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>

#include "settings/extra_options.h"
#include "settings/run_options.h"
#include "settings/settings_file.h"
#include "settings/side_files.h"
#include "settings/signature_file.h"
#include "test_util.h"

namespace quibel {
namespace {

using test::Ints;

struct PathCase {
  int line;
  std::string executable;
  char separator;
  std::string settings, signature2;
};

TEST(SidePaths, FollowTheExecutableOrFallBackToTheRootFolder) {
  const PathCase cases[] = {
      {__LINE__, R"(C:\TOOLS\REPLY.EXE)", '\\', R"(C:\TOOLS\REPLY.CFG)", R"(C:\TOOLS\REPLY.SG2)"},
      {__LINE__, R"(c:\tools\reply.exe)", '\\', R"(c:\tools\reply.CFG)", R"(c:\tools\reply.SG2)"},
      {__LINE__, R"(C:\TOOLS\REPLY)", '\\', R"(\QUIBEL.CFG)", R"(\QUIBEL.SG2)"},
      {__LINE__, R"(C:\TOOLS\REPLY.EXEC)", '\\', R"(\QUIBEL.CFG)", R"(\QUIBEL.SG2)"},
      {__LINE__, R"(.EXE)", '\\', R"(\QUIBEL.CFG)", R"(\QUIBEL.SG2)"},
      {__LINE__, "/opt/tools/reply.exe", '/', "/opt/tools/reply.CFG", "/opt/tools/reply.SG2"},
      {__LINE__, "/usr/bin/quibel", '/', "/home/u/.config/quibel/QUIBEL.CFG", "/home/u/.config/quibel/QUIBEL.SG2"},
      // A dot in a folder's name is no extension of the file's.
      {__LINE__, "/a.b/c", '/', "/home/u/.config/quibel/QUIBEL.CFG", "/home/u/.config/quibel/QUIBEL.SG2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string root = c.separator == '\\' ? "\\" : "/home/u/.config/quibel/";
    const SidePaths paths = DeriveSidePaths(c.executable, c.separator, root);
    EXPECT_EQ(paths.SettingsPath, c.settings);
    EXPECT_EQ(paths.SignaturePath2, c.signature2);
    EXPECT_EQ(paths.SignaturePath1.substr(paths.SignaturePath1.size() - 3), "SGN");
    EXPECT_EQ(paths.DummyPath.substr(paths.DummyPath.size() - 3), "DMY");
  }
}

TEST(SidePaths, FixedOutputFileGoesBesideTheSource) {
  const struct {
    int line;
    std::string source;
    char separator;
    std::string output;
  } cases[] = {
      {__LINE__, R"(C:\mail\in\reply.txt)", '\\', R"(C:\mail\in\RES_OUT.TXT)"},
      {__LINE__, R"(C:\reply.txt)", '\\', R"(C:\RES_OUT.TXT)"},
      {__LINE__, "reply.txt", '\\', R"(\RES_OUT.TXT)"},
      {__LINE__, R"(C:\TOOLS\REPLY.DMY)", '\\', R"(C:\TOOLS\RES_OUT.TXT)"},
      {__LINE__, "/mail/in/reply.txt", '/', "/mail/in/RES_OUT.TXT"},
      {__LINE__, "/reply.txt", '/', "/RES_OUT.TXT"},
      {__LINE__, "reply.txt", '/', "/RES_OUT.TXT"},
      // The backslash of a double-byte name is no separator on Linux.
      {__LINE__, "/mail/\x95\x5c.txt", '/', "/mail/RES_OUT.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MakeFixedOutputPath(c.source, c.separator), c.output);
  }
  const SidePaths paths = DeriveSidePaths("/x/q.exe", '/', "/");
  EXPECT_EQ(SignaturePathFor(paths, 0), "/x/q.SGN");
  EXPECT_EQ(SignaturePathFor(paths, 1), "/x/q.SG2");
  EXPECT_EQ(SignaturePathFor(paths, -3), "/x/q.SG2");
}

TEST(SettingsFile, DesignDefaultsWriteTheKnown46Bytes) {
  const std::string bytes = SerializeSettings(StoredSettings{});
  EXPECT_EQ(bytes, Ints({131, 0, 0, 1, 1, 1, 0, 0, 0}) + "--\x81\x5E\x81\x7C\x81\x79\x81\x73");
  EXPECT_EQ(bytes.size(), 46u);
}

TEST(SettingsFile, ReadsBothTagsAndIgnoresWhatIsNoSettingsFile) {
  StoredSettings changed;
  changed.DatePosition = 5;
  changed.SignatureSlot = 1;
  changed.AddMarker = false;
  changed.Unwrap = true;
  changed.HeadingPrefixText = "##";
  const struct {
    int line;
    std::string bytes;
    bool read;
    StoredSettings expected;
  } cases[] = {
      {__LINE__, Ints({131, 5, 1, 0, 7, 1, -1, 0, 0}) + "##", true, changed},
      {__LINE__, Ints({131, -7, 1, 0, 1, 1, 1, 0, 0}) + "##", true,
       [&] {
         auto s = changed;
         s.DatePosition = -7;
         return s;
       }()},
      // The older layout: no date position, no slot.
      {__LINE__, Ints({126, 0, 1, 1, 1, 0, 0}) + "##", true,
       [] {
         StoredSettings s;
         s.AddMarker = false;
         s.Unwrap = true;
         s.HeadingPrefixText = "##";
         return s;
       }()},
      // Not a settings file: nothing changes.
      {__LINE__, Ints({0, 5, 1}), false, StoredSettings{}},
      {__LINE__, Ints({127}), false, StoredSettings{}},
      {__LINE__, std::string("\x83\0\0", 3), false, StoredSettings{}},
      // Ends right after the flags: no heading prefixes.
      {__LINE__, Ints({131, 0, 0, 1, 1, 1, 0, 0, 0}), true,
       [] {
         StoredSettings s;
         s.HeadingPrefixText.clear();
         return s;
       }()},
      // Ends inside the flags: what is missing keeps its value, no text.
      {__LINE__, Ints({131, 1, 1, 0, 0}) + "\x01\x00", true,
       [] {
         StoredSettings s;
         s.DatePosition = 1;
         s.SignatureSlot = 1;
         s.AddMarker = false;
         s.AutoParagraph = false;
         s.HeadingPrefixText.clear();
         return s;
       }()},
      // The text ends at its first zero byte.
      {__LINE__, Ints({131, 0, 0, 1, 1, 1, 0, 0, 0}) + std::string("ab\0cd", 5), true,
       [] {
         StoredSettings s;
         s.HeadingPrefixText = "ab";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StoredSettings record;
    EXPECT_EQ(ParseSettings(c.bytes, record), c.read);
    EXPECT_EQ(record, c.expected);
  }
}

TEST(SettingsFile, TextIsCutTo399OnWritingAnd398OnReading) {
  StoredSettings record;
  record.HeadingPrefixText = std::string(500, 'x');
  const std::string bytes = SerializeSettings(record);
  EXPECT_EQ(bytes.size(), 36u + 399u);
  StoredSettings back;
  ASSERT_TRUE(ParseSettings(bytes, back));
  EXPECT_EQ(back.HeadingPrefixText, std::string(398, 'x'));
}

TEST(SettingsFile, RoundTripOfEveryField) {
  StoredSettings record;
  record.DatePosition = -1;
  record.SignatureSlot = 1;
  record.AddMarker = false;
  record.AutoParagraph = false;
  record.IndentOne = false;
  record.Unwrap = true;
  record.AddSignature = true;
  record.AddDate = true;
  record.HeadingPrefixText = "\x81\x79##";
  StoredSettings back;
  ASSERT_TRUE(ParseSettings(SerializeSettings(record), back));
  EXPECT_EQ(back, record);
  EXPECT_EQ(SerializeSettings(back), SerializeSettings(record));
}

class SettingsFileOnDisk : public ::testing::Test {
 protected:
  test::TempFolder folder_;
  const std::filesystem::path& dir_ = folder_.path();
  static std::string Read(const std::filesystem::path& p) { return test::ReadFile(p.string()); }
};

TEST_F(SettingsFileOnDisk, SavedRecordComesBackAndAMissingFileChangesNothing) {
  const auto path = (dir_ / "QUIBEL.CFG").string();
  StoredSettings record;
  ASSERT_EQ(SaveSettings(path, record), "");
  StoredSettings missing;
  missing.AddDate = true;
  EXPECT_FALSE(LoadSettings((dir_ / "none.cfg").string(), missing));
  EXPECT_TRUE(missing.AddDate);
  ASSERT_TRUE(LoadSettings(path, missing));
  EXPECT_EQ(missing, record);
}

TEST_F(SettingsFileOnDisk, AFolderThatCannotBeWrittenKeepsTheOldFileUntouched) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  const auto path = (dir_ / "QUIBEL.CFG").string();
  StoredSettings record;
  ASSERT_EQ(SaveSettings(path, record), "");
  ::chmod(dir_.c_str(), 0555);
  record.Unwrap = true;
  EXPECT_NE(SaveSettings(path, record), "");
  EXPECT_EQ(Read(path), SerializeSettings(StoredSettings{}));
}

TEST(SettingsFileLoad, TellsEveryKindOfFileApart) {
  test::TempFolder dir;
  std::filesystem::create_directory(dir.Path("folder"));
  test::WriteFile(dir.Path("full"), test::Ints({131, 1, 1, 0, 0, 0, 0, 0, 0}) + "--");
  test::WriteFile(dir.Path("old"), test::Ints({126, 0, 0, 0, 0, 0, 0}));
  test::WriteFile(dir.Path("short"), test::Ints({131, 0, 0}));
  test::WriteFile(dir.Path("foreign"), test::Ints({127, 0, 0, 0, 0, 0, 0, 0, 0}));
  test::WriteFile(dir.Path("tiny"), "\x83");
  struct Case {
    int line;
    std::string path;
    SettingsLoad expected;
    bool counts_as_read;  // what LoadSettings says
  } cases[] = {
      {__LINE__, dir.Path("full"), SettingsLoad::Read, true},
      {__LINE__, dir.Path("old"), SettingsLoad::Read, true},
      {__LINE__, dir.Path("short"), SettingsLoad::Short, true},
      {__LINE__, dir.Path("foreign"), SettingsLoad::Foreign, false},
      {__LINE__, dir.Path("tiny"), SettingsLoad::Foreign, false},
      {__LINE__, dir.Path("none"), SettingsLoad::Missing, false},
      {__LINE__, dir.Path("folder"), SettingsLoad::Unreadable, false},
      {__LINE__, "/dev/zero", SettingsLoad::Foreign, false},  // read no further than a settings file goes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StoredSettings record;
    std::string error;
    EXPECT_EQ(LoadSettingsFile(c.path, record, &error), c.expected);
    EXPECT_EQ(error.empty(), c.expected == SettingsLoad::Read);
    StoredSettings again;
    EXPECT_EQ(LoadSettings(c.path, again), c.counts_as_read);
  }
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

TEST(SignatureFileFormat, SplitsAtEveryLineBreakAndJoinsWithCrLf) {
  EXPECT_EQ(SplitSignatureLines("a\r\nb\rc\nd\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitSignatureLines("a\n\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(SplitSignatureLines(""), std::vector<std::string>{});
  EXPECT_EQ(SignatureFileText("a\n\nb\n"), "a\r\n\r\nb\r\n");
  EXPECT_EQ(SignatureFileText(""), "");
  EXPECT_EQ(SignatureFileText("\n"), "\r\n");
}

// What the signature editor writes reads back as it wrote it, whatever the
// characters: Shift-JIS where that is sure to read back as Shift-JIS, else
// UTF-8 (behind a byte-order mark where Shift-JIS would be taken for UTF-8).
TEST(SignatureFileFormat, WhatTheEditorWritesReadsBackAsWritten) {
  const std::string folder = ::testing::TempDir() + "quibel-signature-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/QUIBEL.SGN";
  struct Case {
    int line;
    std::string editor;                // as the memo gives it
    std::optional<std::string> bytes;  // the file, where it is certain
  };
  const Case cases[] = {
      {__LINE__, "ﾅｶﾆｼ",
       "\xEF\xBB\xBF"
       "ﾅｶﾆｼ\r\n"},  // Shift-JIS C5 B6 C6 BC is valid UTF-8
      {__LINE__, "-- \nﾀﾅｶ ﾀﾛｳ", std::nullopt},
      {__LINE__, "ｱｲ", std::nullopt},  // Shift-JIS B1 B2 is EUC-JP too
      {__LINE__, "田中", "\x93\x63\x92\x86\r\n"},
      {__LINE__, "-- \n　田中 ﾀﾛｳ\n", "-- \r\n\x81\x40\x93\x63\x92\x86 \xC0\xDB\xB3\r\n"},
      {__LINE__, "Müller", "Müller\r\n"},  // Shift-JIS has no ü
      {__LINE__, "山田 😀", "山田 😀\r\n"},
      {__LINE__, "-- \nYamada", "-- \r\nYamada\r\n"},
      {__LINE__, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string bytes = SignatureFileBytes(c.editor);
    if (c.bytes) {
      EXPECT_EQ(bytes, *c.bytes);
    }
    test::WriteFile(path, bytes);
    for (const char* locale : {"C", "C.UTF-8"}) {
      SCOPED_TRACE(locale);
      const std::string saved = std::setlocale(LC_ALL, nullptr);
      std::setlocale(LC_ALL, locale);
      const SignatureRead read = ReadSignatureFile(path);
      std::setlocale(LC_ALL, saved.c_str());
      ASSERT_TRUE(read.text.has_value()) << read.error;
      const std::string utf8 = read.text->encoding == Encoding::ShiftJis
                                   ? CarryTable().FromEngine(read.text->text, Encoding::Utf8).value_or("?")
                                   : read.text->text;
      EXPECT_EQ(utf8, SignatureFileText(c.editor));
    }
  }
  // A file an earlier version wrote reads as it did: Shift-JIS as Shift-JIS.
  test::WriteFile(path, "\x93\x63\x92\x86\r\n");
  EXPECT_EQ(ReadSignatureFile(path).text->encoding, Encoding::ShiftJis);
  std::filesystem::remove_all(folder);
}

// What each stored setting does to a run. Every row stores the plain
// settings (no mark, no paragraphs, no indent, nothing appended) with one
// setting changed, or one more setting of the date line beside the
// signature it is placed against.
TEST(RunOptionsFromSettings, EachStoredSettingChangesTheRunAsItSays) {
  const std::string source = test::CrLf({"> あいうえおかきくけこ", "さしす", "> たちつ"});
  TrailerInput trailer;
  trailer.SignatureFile = "--\r\n   " + std::string(30, 'x') + "\r\n";
  trailer.DateText = test::Sj("2024年3月3日（日曜日）");
  const std::string plain = R"(>あいうえおかきくけこ\r\n さしす\r\n>たちつ\r\n\r\n)";
  const std::string signature = R"(--\r\n   )" + std::string(30, 'x') + R"(\r\n)";
  const std::string date = R"(2024年3月3日（日曜日）\r\n)";
  struct Case {
    int line;
    void (*change)(StoredSettings&);
    std::int32_t limit;    // not stored: the window's spin box, the filter's flag
    std::string expected;  // as RunRecord::Rendered gives it
  } cases[] = {
      {__LINE__, [](StoredSettings&) {}, 0, plain},
      // One more mark in front of every prefix.
      {__LINE__, [](StoredSettings& s) { s.AddMarker = true; }, 0,
       R"(>>あいうえおかきくけこ\r\n> さしす\r\n>>たちつ\r\n\r\n)"},
      // Two blanks after the prefix of a paragraph.
      {__LINE__, [](StoredSettings& s) { s.AutoParagraph = true; }, 0,
       R"(>  あいうえおかきくけこ\r\n   さしす\r\n>  たちつ\r\n\r\n)"},
      // One blank at the end of every prefix.
      {__LINE__, [](StoredSettings& s) { s.IndentOne = true; }, 0,
       R"(> あいうえおかきくけこ\r\n  さしす\r\n> たちつ\r\n\r\n)"},
      // The mailer's wrap after the long first line undone.
      {__LINE__, [](StoredSettings& s) { s.Unwrap = true; }, 0, R"(>あいうえおかきくけこさしす\r\n>たちつ\r\n\r\n)"},
      // The limit given beside the settings re-wraps.
      {__LINE__, [](StoredSettings&) {}, 20, R"(>あいうえおかきくけ\r\n>こ\r\n さしす\r\n>たちつ\r\n)"},
      {__LINE__, [](StoredSettings& s) { s.AddSignature = true; }, 0, plain + signature},
      {__LINE__, [](StoredSettings& s) { s.AddDate = true; }, 0, plain + date},
      // The date under the signature's indent, or flush with its longest line.
      {__LINE__,
       [](StoredSettings& s) {
         s.AddSignature = true;
         s.AddDate = true;
       },
       0, plain + signature + "   " + date},
      {__LINE__,
       [](StoredSettings& s) {
         s.AddSignature = true;
         s.AddDate = true;
         s.DatePosition = 1;
       },
       0, plain + signature + std::string(12, ' ') + date},
      // A date position without the date changes nothing.
      {__LINE__,
       [](StoredSettings& s) {
         s.AddSignature = true;
         s.DatePosition = 1;
       },
       0, plain + signature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StoredSettings saved;
    saved.AddMarker = false;
    saved.AutoParagraph = false;
    saved.IndentOne = false;
    c.change(saved);
    const auto record = test::RunEngine(source, RunOptions(saved, c.limit), OutputMode::File, {}, trailer);
    EXPECT_EQ(record.Rendered(OutputMode::File), c.expected);
  }
  // Settings never saved: a mark, paragraphs and the indent, nothing appended.
  EXPECT_EQ(test::RunEngine(source, RunOptions(StoredSettings{}, 0), OutputMode::File, {}, trailer)
                .Rendered(OutputMode::File),
            R"(>>   あいうえおかきくけこ\r\n>    さしす\r\n>>   たちつ\r\n\r\n)");
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

TEST(ExtraOptionsFile, ReadsWhatItKnowsAndWritesItBack) {
  const struct {
    int line;
    std::string text;
    bool smart;
  } cases[] = {
      {__LINE__, "smart=on\n", true},
      {__LINE__, "# comment\r\n  smart = on  \r\n", true},
      {__LINE__, "smart=off\n", false},
      {__LINE__, "smart=yes\nother=1\n", false},  // values it does not know change nothing
      {__LINE__, "smart=on", true},               // no line end at the end
      {__LINE__, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ExtraOptions options;
    ParseExtraOptions(c.text, options);
    EXPECT_EQ(options.Smart, c.smart);
    ExtraOptions again;
    ParseExtraOptions(SerializeExtraOptions(options), again);
    EXPECT_EQ(again, options);
  }
  test::TempFolder dir;
  ExtraOptions missing{true};
  EXPECT_TRUE(LoadExtraOptions(dir.Path("none.opt"), missing));  // a missing file is no error
  EXPECT_TRUE(missing.Smart);
  EXPECT_EQ(SaveExtraOptions(dir.Path("QUIBEL.OPT"), ExtraOptions{true}), "");
  ExtraOptions loaded;
  EXPECT_TRUE(LoadExtraOptions(dir.Path("QUIBEL.OPT"), loaded));
  EXPECT_TRUE(loaded.Smart);
  std::string error;
  EXPECT_FALSE(LoadExtraOptions(dir.path().string(), loaded, &error));  // a folder
  EXPECT_NE(error.find("Is a directory"), std::string::npos);
}

}  // namespace
}  // namespace quibel
