/*
 * Checks how translations are found in a directory of .lng files and looked up by their English
 * text. discover() collects the sections, select() picks one by name, and translate() and info()
 * then read from it, with the English text itself as the fall-back. The last test works on the
 * program-wide languages and settings objects and therefore tidies up after itself.
 */
#include "main/win/config/language.h"

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "platform/paths.h"
#include "temp_dir.h"

namespace {

// A lang directory: two files, one with two sections, plus things that are
// not language files.
void make_lang(const TempDir& dir) {
  // The upper-case extension and the CRLF line ends must both be accepted.
  dir.write("lang/french.LNG",
            "[Francais]\r\n"
            "Translation Author=Jean\r\n"
            "Version=1.2\r\n"
            "File=Fichier\r\n"
            "Long=" + std::string(250, 'x') + "\r\n"
            "[english]\r\n"
            "File=File (UK)\r\n");
  dir.write("lang/deutsch.lng", "[Deutsch]\nFile=Datei\nSpeed Limit=Geschwindigkeit\n");
  dir.write("lang/notes.txt", "[Klingon]\nFile=x\n");
  // The extension alone cannot decide what is listed, since this directory has it too.
  dir.mkdir("lang/sub.lng");
}

TEST(Languages, DiscoveryOrderAndMenu) {
  TempDir dir;
  make_lang(dir);
  Languages l;
  l.discover(dir / "lang");
  // Entries are sorted by file and keep the section order within a file, so deutsch.lng comes
  // first although it was written second.
  std::vector<LanguageEntry> expect = {
      {dir / "lang/deutsch.lng", "Deutsch"},
      {dir / "lang/french.LNG", "Francais"},
      {dir / "lang/french.LNG", "english"},
  };
  EXPECT_EQ(l.entries(), expect);

  // The "english" section gets no item of its own, because 10000 already stands for it. That is
  // why three entries give the commands 10000 to 10002 and 10003 names nothing.
  EXPECT_EQ(l.menu(), (std::vector<MenuItem>{{10000, "English", true}, {10001, "Deutsch", false},
                                             {10002, "Francais", false}}));
  // Case is ignored here, and current_name() gives the spelling of the file, not that of the
  // caller.
  ASSERT_TRUE(l.select("FRANCAIS"));
  EXPECT_EQ(l.current_name(), "Francais");
  EXPECT_EQ(l.menu()[2], (MenuItem{10002, "Francais", true}));
  EXPECT_FALSE(l.menu()[0].checked);
  EXPECT_EQ(l.name_for_command(10001), "Deutsch");
  EXPECT_EQ(l.name_for_command(10000), "English");
  EXPECT_EQ(l.name_for_command(10003), std::nullopt);
  EXPECT_EQ(l.name_for_command(9999), std::nullopt);
}

TEST(Languages, TranslateWithFallBack) {
  TempDir dir;
  make_lang(dir);
  Languages l;
  l.discover(dir / "lang");
  EXPECT_EQ(l.translate("File"), "File");  // nothing selected yet
  ASSERT_TRUE(l.select("Francais"));
  EXPECT_EQ(l.translate("File"), "Fichier");
  EXPECT_EQ(l.translate("Speed Limit"), "Speed Limit");  // missing key: English
  EXPECT_EQ(l.translate("Long"), std::string(199, 'x'));  // cut to 199 characters
  LanguageInfo info = l.info();
  EXPECT_EQ(info.author, "Jean");
  EXPECT_EQ(info.version, "1.2");
  EXPECT_EQ(info.creation_date, "");

  // An "English" section is looked up like any other.
  ASSERT_TRUE(l.select("English"));
  EXPECT_EQ(l.translate("File"), "File (UK)");
  EXPECT_TRUE(l.menu()[0].checked);

  EXPECT_FALSE(l.select("Klingon"));  // only in a .txt file
  // A failed select() drops the earlier choice, so Francais is no longer in effect below.
  EXPECT_EQ(l.current_name(), "");
  EXPECT_EQ(l.translate("File"), "File");
  EXPECT_EQ(l.info().author, "");
}

TEST(Languages, NoDirectoryMeansEnglishOnly) {
  TempDir dir;
  Languages l;
  l.discover(dir / "lang");
  EXPECT_TRUE(l.entries().empty());
  EXPECT_EQ(l.menu(), (std::vector<MenuItem>{{10000, "English", true}}));
  // The menu offers English even with no section behind it, but select() reports that none was
  // found.
  EXPECT_FALSE(l.select("English"));
  EXPECT_EQ(l.translate("File"), "File");
}

TEST(Languages, ProgramLanguageFollowsTheSetting) {
  TempDir dir;
  make_lang(dir);
  // The program directory and the language setting must both be in place before init_languages(),
  // which depends on them.
  set_program_dir(dir.path());
  Settings saved = settings;
  settings.language = "deutsch";
  init_languages();
  EXPECT_EQ(translate("File"), "Datei");
  EXPECT_TRUE(select_language_command(10002));
  EXPECT_EQ(settings.language.get(), "Francais");
  EXPECT_EQ(translate("File"), "Fichier");
  EXPECT_TRUE(select_language_command(10000));
  EXPECT_EQ(settings.language.get(), "English");
  EXPECT_EQ(translate("File"), "File (UK)");
  EXPECT_FALSE(select_language_command(10050));
  EXPECT_FALSE(select_language_command(CMD_EXIT));

  // The global object outlives this test, so it is pointed at a directory that does not exist to
  // leave it without entries.
  languages.discover(dir / "none");
  settings = saved;
  set_program_dir("");
}

}  // namespace
