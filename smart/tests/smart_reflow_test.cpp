#include <gtest/gtest.h>

#include "engine/byte_sink.h"
#include "engine/output_sink.h"
#include "smart_test_util.h"

namespace quibel {
namespace {

using test::Case;
using test::Check;
using test::Format;
using test::Lines;

constexpr FormatOptions kMarker40{.AddMarker = true, .LineLimit = 40};

TEST(SmartBlocks, KeptLineForLine) {
  const Case cases[] = {
      // Bullets and numbers, quoted: one output line each, never joined.
      {__LINE__,
       {"> 以下を確認しました。", "> ・ビルドが通ること", "> ・テストが通ること", "> 以上です。"},
       kMarker40,
       {">>以下を確認しました。", ">>・ビルドが通ること", ">>・テストが通ること", ">>以上です。"}},
      {__LINE__,
       {"手順:", "1. 開く", "2) 閉じる", "(3) 保存", "① 確認", "a) 終了", "1.5倍になった。"},
       {.LineLimit = 40},
       {"手順:", "1. 開く", "2) 閉じる", "(3) 保存", "① 確認", "a) 終了", "1.5倍になった。"}},
      // "1.5" is a number, not an item: the line after it joins (with a
      // blank, as the break kept Japanese and ASCII apart).
      {__LINE__, {"価格は", "1.5倍になった。"}, {.LineLimit = 40}, {"価格は 1.5倍になった。"}},
      // A list item wider than the limit is re-wrapped under its text.
      {__LINE__,
       {"- an item that is much wider than the limit of twenty", "text"},
       {.LineLimit = 20},
       {"- an item that is", "  much wider than", "  the limit of", "  twenty", "text"}},
      // Code: a tab or four blanks after the marks keep their indentation.
      {__LINE__,
       {"> 例:", ">     int main() {", ">     }", "> \treturn 0;"},
       kMarker40,
       {">>例:", ">>    int main() {", ">>    }", ">>\treturn 0;"}},
      // Diff lines.
      {__LINE__,
       {"diff --git a/x b/x", "index 1234..5678", "@@ -1,2 +1,2 @@", "-old line", "+new line", "修正しました。"},
       {.LineLimit = 40},
       {"diff --git a/x b/x", "index 1234..5678", "@@ -1,2 +1,2 @@", "-old line", "+new line", "修正しました。"}},
      // A URL alone on its line, even one wider than the limit.
      {__LINE__,
       {"詳細は", "https://example.com/a/very/long/path/to/some/page.html", "を参照。"},
       {.LineLimit = 30},
       {"詳細は", "https://example.com/a/very/long/path/to/some/page.html", "を参照。"}},
      // Header lines of a forwarded mail.
      {__LINE__,
       {"> From: Taro <taro@example.jp>", "> Subject: 会議の件", "> Date: Mon, 1 Jan 2024", "> 本文です。",
        "> 続きです。"},
       kMarker40,
       {">>From: Taro <taro@example.jp>", ">>Subject: 会議の件", ">>Date: Mon, 1 Jan 2024", ">>本文です。続きです。"}},
      // Attributions; ">>>>> ... said:" is text at depth 0, not depth 5.
      {__LINE__,
       {">>>>> On Mon, 1 Jan 2024, Taro said:", "> 引用文です。", "返事です。"},
       kMarker40,
       {"> >>>>> On Mon, 1 Jan 2024, Taro said:", ">>引用文です。", "> 返事です。"}},
      {__LINE__,
       {"山田さんは書きました:", "> 質問です。", "On Mon, Hanako wrote:", ">> 元の質問。"},
       kMarker40,
       {">  山田さんは書きました:", ">> 質問です。", ">  On Mon, Hanako wrote:", ">>>元の質問。"}},
      // Tables and ASCII art.
      {__LINE__,
       {"表:", "| 名前 | 値 |", "┌──┐", "│あ│", "└──┘", "=====", "以上。"},
       {.LineLimit = 40},
       {"表:", "| 名前 | 値 |", "┌──┐", "│あ│", "└──┘", "=====", "以上。"}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(SmartBlocks, Signature) {
  const Case cases[] = {
      // At depth 0 "-- " is also a heading: copied as it is, blank and all.
      {__LINE__,
       {"本文です。", "-- ", "山田 太郎", "Example Corp.", "", "tel 000"},
       {.LineLimit = 40},
       {"本文です。", "-- ", "山田 太郎", "Example Corp.", "", "tel 000"}},
      // Quoted: from "-- " to the end of the lines at that depth.
      {__LINE__,
       {"> 本文です。", "> -- ", "> Taro", "> Tokyo", "返信です。", "続き。"},
       kMarker40,
       {">>本文です。", ">>-- ", ">>Taro", ">>Tokyo", "> 返信です。続き。"}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(SmartParagraphs, IndentsAndQuoteOnlyLines) {
  const Case cases[] = {
      // An indented line opens a paragraph and keeps its indent, in place
      // of AutoParagraph's two blanks; other paragraphs get those.
      {__LINE__,
       {"　今日は晴れ。", "明日は雨。", "　次の段落。", "", "普通の段落。", "続き。"},
       {.AutoParagraph = true, .LineLimit = 40},
       {"　今日は晴れ。明日は雨。", "　次の段落。", "", "  普通の段落。続き。"}},
      // A quote-only line stays, with its level's prefix and no blanks after.
      {__LINE__, {"> 一つ目。", ">", "> 二つ目。"}, kMarker40, {">>一つ目。", ">>", ">>二つ目。"}},
      {__LINE__,
       {"> > 深い引用。", "> >", "> > まだ深い。", "> 浅い引用。", ">", "返事。"},
       {.IndentOne = true, .LineLimit = 40},
       {">> 深い引用。", ">>", ">> まだ深い。", ">  浅い引用。", ">", "   返事。"}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(SmartJoin, AsciiJoinsWithABlank) {
  const Case cases[] = {
      {__LINE__, {"This is a", "pen."}, {.LineLimit = 40}, {"This is a pen."}},
      {__LINE__, {"see ver.", "2 and", "(note)"}, {.LineLimit = 40}, {"see ver. 2 and (note)"}},
      {__LINE__, {"日本語の", "テキスト"}, {.LineLimit = 40}, {"日本語のテキスト"}},
      // A break that was the only thing between ASCII and Japanese becomes a blank.
      {__LINE__, {"Linux", "を使う。", "使うのは", "Linux"}, {.LineLimit = 40}, {"Linux を使う。使うのは Linux"}},
      // Blanks at the ends of the joined lines do not pile up.
      {__LINE__, {"end   ", "  start"}, {.LineLimit = 40}, {"end", "  start"}},
      {__LINE__, {"end   ", "start　"}, {.LineLimit = 40}, {"end start"}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(SmartBreak, KinsokuAndWords) {
  const Case cases[] = {
      // "。" may not start a line: the line ends one character early.
      {__LINE__, {"あいうえおかきくけこ。さし"}, {.LineLimit = 20}, {"あいうえおかきくけ", "こ。さし"}},
      // Small kana and the prolonged sound mark stay with what is before.
      {__LINE__, {"あいうえおかきくけこっと"}, {.LineLimit = 20}, {"あいうえおかきくけ", "こっと"}},
      {__LINE__, {"あいうえおかきくけこーと"}, {.LineLimit = 20}, {"あいうえおかきくけ", "こーと"}},
      // An opening bracket never ends a line.
      {__LINE__, {"あいうえおかきくけ「こ」"}, {.LineLimit = 20}, {"あいうえおかきくけ", "「こ」"}},
      // ASCII words are never split; a URL too long for the line stands alone.
      {__LINE__,
       {"see https://example.com/very/long/path/name here"},
       {.LineLimit = 20},
       {"see", "https://example.com/very/long/path/name", "here"}},
      {__LINE__,
       {"日本語の文章にEnglish wordsが混ざる場合の例です。"},
       {.LineLimit = 20},
       {"日本語の文章に", "English wordsが混ざ", "る場合の例です。"}},
      // A continuation line never starts with '>'.
      {__LINE__, {"aaaaaaaaaaaaaaaaaa > bbb"}, {.LineLimit = 20}, {"aaaaaaaaaaaaaaaaaa >", "bbb"}},
      // Continuation lines carry the prefix of their level.
      {__LINE__,
       {"> 引用された長い文章はここで折り返されて次の行に続きます。"},
       {.AddMarker = true, .IndentOne = true, .LineLimit = 30},
       {">> 引用された長い文章はここで", ">> 折り返されて次の行に続き", ">> ます。"}},
      // With no prefix at all, a continuation never starts with a heading
      // prefix ("－" among the defaults); behind a prefix it may.
      {__LINE__, {"あいうえおかきくけこ－さ"}, {.LineLimit = 20}, {"あいうえおかきくけ", "こ－さ"}},
      {__LINE__,
       {"あいうえおかきくけこ－さし"},
       {.AddMarker = true, .LineLimit = 22},
       {">あいうえおかきくけこ", ">－さし"}},
      // Code at depth 0: four blanks.
      {__LINE__, {"例:", "    x = 1;", "    y = 2;"}, {.LineLimit = 20}, {"例:", "    x = 1;", "    y = 2;"}},
      // Below 20 every line is kept as it is.
      {__LINE__, {"あいう", "えお"}, {.AddMarker = true, .LineLimit = 0}, {">あいう", ">えお"}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(SmartUnwrap, MailerWrappedQuotes) {
  const Lines wrapped = {"> 引用の一行目がここで折り返さ", "れました。", "> 短い行。"};
  const Case cases[] = {
      {__LINE__,
       wrapped,
       {.AddMarker = true, .Unwrap = true, .LineLimit = 76},
       {">>引用の一行目がここで折り返されました。短い行。"}},
      {__LINE__,
       wrapped,
       {.AddMarker = true, .LineLimit = 76},
       {">>引用の一行目がここで折り返さ", "> れました。", ">>短い行。"}},
      // The quoted line is far narrower than its block's widest: a reply.
      {__LINE__,
       {"> とても長い一行目の引用文です。ここまでが長い。", "> 短い", "回答です。", "> 次"},
       {.AddMarker = true, .Unwrap = true, .LineLimit = 76},
       {">>とても長い一行目の引用文です。ここまでが長い。短い", "> 回答です。", ">>次"}},
      // Not after a list item's tail when it starts a block, nor before a
      // line that does not return to the quote.
      {__LINE__,
       {"> 引用の一行目がここで折り返さ", "・項目", "> 短い行。"},
       {.AddMarker = true, .Unwrap = true, .LineLimit = 76},
       {">>引用の一行目がここで折り返さ", "> ・項目", ">>短い行。"}},
      {__LINE__,
       {"> 引用の一行目がここで折り返さ", "れました。", "", "> 短い行。"},
       {.AddMarker = true, .Unwrap = true, .LineLimit = 76},
       {">>引用の一行目がここで折り返さ", "> れました。", "", ">>短い行。"}},
      // English wrapped at a blank gets its blank back.
      {__LINE__,
       {"> This quoted line was wrapped by", "the mailer", "> here."},
       {.AddMarker = true, .Unwrap = true, .LineLimit = 76},
       {">>This quoted line was wrapped by the mailer here."}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(SmartHeadings, CopiedUnchanged) {
  const Case cases[] = {
      {__LINE__,
       {"本文です。", "【お知らせ】 これは見出し", "続きです。"},
       kMarker40,
       {">本文です。", "【お知らせ】 これは見出し", ">続きです。"}},
  };
  for (const auto& c : cases) Check(c);
}

// The prefix is never wider than the engine's deepest quote: marks that end
// the text, with nothing after them, count for neither, and a deeper line
// gets the marks the prefix has.
TEST(SmartPrefix, NoDeeperThanTheEngineCounts) {
  struct Row {
    int line;
    std::string source;  // Shift-JIS
    Lines expected;
  };
  const Row rows[] = {
      {__LINE__, "> a\r\n>>>>", {">>a", ">>"}},
      {__LINE__, "> a\r\n" + std::string(5000, '>'), {">>a", ">>"}},
      {__LINE__, ">> a\r\n> b\r\n>>>", {">>>a", ">> b", ">>>"}},
      {__LINE__, ">>>", {">"}},  // no level counts: the marker alone
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(test::FormatSj(row.source, kMarker40), row.expected);
  }
}

// Every output mode gets the same lines through the engine's door.
TEST(SmartSink, ModesAgree) {
  SourceText source;
  LoadSourceBytes(source, test::Sj(test::Joined({"> 一つ目。", ">", "> 二つ目。"})));
  const auto headings = test::Headings();
  const FormatOptions options{.AddMarker = true, .LineLimit = 40};

  StringSink file;
  OutputSink file_sink;
  file_sink.file = &file;
  FormatBodySmart(options, source, headings, test::NoCarried(), file_sink);
  EXPECT_EQ(test::Utf8(file.text()), ">>一つ目。\r\n>>\r\n>>二つ目。\r\n");

  OutputSink preview;
  preview.mode = OutputMode::Preview;
  FormatBodySmart(options, source, headings, test::NoCarried(), preview);
  ASSERT_EQ(preview.PreviewLines().size(), 3u);
  EXPECT_EQ(test::Utf8(preview.PreviewLines()[2]), ">>二つ目。");
  EXPECT_EQ(preview.OutputText, file.text());
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

// Codes of the user-defined area: what they carry, where the run's carry
// table tells, decides; otherwise each is one wide character a line may break
// around.
TEST(SmartCarried, UserDefinedCodes) {
  const std::string bullet = "\xF0\x40";
  const FormatOptions options{.LineLimit = 40};
  const auto headings = test::Headings();
  CarryTable carried;
  const std::string source = carried.ToEngine("•一つ目\r\n•二つ目\r\n").value();
  ASSERT_EQ(source, bullet + test::Sj("一つ目\r\n") + bullet + test::Sj("二つ目\r\n"));
  SourceText text;
  LoadSourceBytes(text, source);

  const std::vector<std::string> items = {bullet + test::Sj("一つ目"), bullet + test::Sj("二つ目")};
  EXPECT_EQ(SmartLines(options, text, headings, carried), items);
  const std::vector<std::string> joined = {bullet + test::Sj("一つ目") + bullet + test::Sj("二つ目")};
  EXPECT_EQ(SmartLines(options, text, headings, test::NoCarried()), joined);

  // A mark after a blank stands as itself: the blank stays a blank (here
  // the indent that opens a paragraph), the mark is carried alone, once.
  CarryTable spaced;
  const std::string mark = spaced.ToEngine("a\r\n \u0301b\r\n").value();
  ASSERT_EQ(mark,
            "a\r\n \xF0\x40"
            "b\r\n");
  SourceText marked;
  LoadSourceBytes(marked, mark);
  EXPECT_EQ(SmartLines(options, marked, headings, spaced), (std::vector<std::string>{"a",
                                                                                     " \xF0\x40"
                                                                                     "b"}));

  // Eleven in a row at a limit of 20: ten on the first line (20 bytes), one after.
  SourceText wide;
  std::string ten;
  for (int i = 0; i < 11; ++i) ten += bullet;
  LoadSourceBytes(wide, ten);
  const auto lines = SmartLines({.LineLimit = 20}, wide, headings, test::NoCarried());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 20u);
  EXPECT_EQ(lines[1], bullet);
}

}  // namespace
}  // namespace quibel
