/*
 * Table-driven tests of the line classifiers used by the structure-keeping formatter. Each test
 * feeds rows of trimmed UTF-8 text to one predicate or measuring function and compares the result
 * with the row's expected answer. Every row carries its own __LINE__, which SCOPED_TRACE reports,
 * so a failure names the row and not the shared loop. HeadingAt is the exception: it takes
 * Shift-JIS bytes built with test::Sj and a byte position, checked against the table from
 * test::Headings.
 */
#include "smart/line_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "smart_test_util.h"

namespace quibel::smart {
namespace {

// One case for a yes/no classifier; `line` is the row's own __LINE__, shown by SCOPED_TRACE when
// the check fails.
struct Row {
  int line;
  std::string text;  // UTF-8, trimmed as the formatter passes it
  bool expected;
};

// EXPECT_EQ is non-fatal, so one failing row prints its source line and text and the loop still
// checks every later row.
void CheckRows(bool (*classify)(std::string_view), std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(classify(row.text), row.expected) << row.text;
  }
}

// Items here are bullet symbols, numbers of up to three digits (half- or full-width) with '.', ')'
// or brackets, circled numbers, and one ASCII letter with ')'. Not items: a decimal such as 1.5,
// four digits, a bracketed letter, two letters, '-' glued to text, emphasis asterisks and a diff
// header.
TEST(LineKinds, ListItem) {
  CheckRows(IsListItem, {
                            {__LINE__, "・項目", true},
                            {__LINE__, "※注意", true},
                            {__LINE__, "• bullet", true},
                            {__LINE__, "- item", true},
                            {__LINE__, "★重要", true},
                            {__LINE__, "1. 開く", true},
                            {__LINE__, "12) 閉じる", true},
                            {__LINE__, "(3) 保存", true},
                            {__LINE__, "（４）保存", true},
                            {__LINE__, "１．全角", true},
                            {__LINE__, "⑳ 最後", true},
                            {__LINE__, "a) 終了", true},
                            {__LINE__, "1.5倍になった。", false},  // a number, not an item
                            {__LINE__, "1234. 四桁", false},       // more than three digits
                            {__LINE__, "(a) 括弧の英字", false},
                            {__LINE__, "ab) 二文字", false},
                            {__LINE__, "2024年", false},
                            {__LINE__, "本文", false},
                            {__LINE__, "", false},
                            {__LINE__, "+ item", true},
                            {__LINE__, "-old line", false},  // a diff line, not a bullet
                            {__LINE__, "*emphasis*", false},
                            {__LINE__, "--- a/x", false},
                        });
}

// Lengths count UTF-8 bytes of the mark alone, without the blank after it. For example, '1.' is 2,
// while '１．' is two full-width characters and so 6; a line with no mark gives 0.
TEST(LineKinds, ListMarkLength) {
  struct MarkRow {
    int line;
    std::string text;
    std::size_t expected;  // UTF-8 bytes of the mark
  };
  const MarkRow rows[] = {
      {__LINE__, "・項目", 3},     {__LINE__, "- item", 1},   {__LINE__, "1. 開く", 2},
      {__LINE__, "12) 閉じる", 3}, {__LINE__, "(3) 保存", 3}, {__LINE__, "１．全角", 6},
      {__LINE__, "① 確認", 3},     {__LINE__, "a) 終了", 2},  {__LINE__, "本文", 0},
  };
  for (const MarkRow& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(ListMarkLength(row.text), row.expected);
  }
}

// A URL line passes only when the URL is the whole line, with angle brackets allowed. A bare
// domain with neither a scheme nor www fails, and so does a URL with text before or after it.
TEST(LineKinds, UrlOnly) {
  CheckRows(IsUrlOnly, {
                           {__LINE__, "https://example.com/a/b", true},
                           {__LINE__, "<http://example.com>", true},
                           {__LINE__, "www.example.jp", true},
                           {__LINE__, "mailto:taro@example.jp", true},
                           {__LINE__, "https://example.com を参照", false},
                           {__LINE__, "詳細は https://example.com", false},
                           {__LINE__, "example.com", false},
                           {__LINE__, "http://example.jp/x/)で、見てください。", false},  // goes on as text
                       });
}

// Known field names and any X- name pass, including Japanese names followed by a full-width colon.
// A blank inside the name fails, and so does a name the classifier does not know, such as Note.
TEST(LineKinds, Header) {
  CheckRows(IsHeader, {
                          {__LINE__, "From: Taro <taro@example.jp>", true},
                          {__LINE__, "Subject: 会議", true},
                          {__LINE__, "X-Mailer: something", true},
                          {__LINE__, "件名：会議の件", true},
                          {__LINE__, "差出人: 山田", true},
                          {__LINE__, "X-Not a header: text", false},  // a blank before the colon
                          {__LINE__, "Note: prose", false},
                          {__LINE__, "本文です。", false},
                      });
}

// The rows accept a final colon, whether ASCII, full-width or doubled, after wrote/said or a
// Japanese equivalent. They also accept a date line that carries an address in angle brackets.
// Text after the colon, a closing full stop, or brackets without an address make the line fail.
TEST(LineKinds, Attribution) {
  CheckRows(IsAttribution, {
                               {__LINE__, "On Mon, Hanako wrote:", true},
                               {__LINE__, "Taro said:", true},
                               {__LINE__, "山田さんは書きました：", true},
                               {__LINE__, "山田さんのメッセージ:", true},
                               {__LINE__, "He wrote: something", false},
                               {__LINE__, "書きました。", false},
                               {__LINE__, "Hanako Kimura wrote::", true},  // one mailer doubles the colon
                               {__LINE__, "2021年4月1日(木) 9:30 田中 <tanaka@example.jp>:", true},
                               {__LINE__, "送り先 <list>:", false},  // no address
                           });
}

// IsHeaderField is looser than IsHeader: any one-word name followed by a colon passes, so Note:
// counts here. A two-word name, a leading digit, a URL scheme, or a value that is a URL fails.
TEST(LineKinds, HeaderField) {
  CheckRows(IsHeaderField, {
                               {__LINE__, "Distribution: fj", true},
                               {__LINE__, "In-reply-to: ito's message", true},
                               {__LINE__, "X-Face:", true},
                               {__LINE__, "送信日時: 2019年5月10日", true},
                               {__LINE__, "件名：見積もり", true},
                               {__LINE__, "Note: prose", true},  // a field alone is no header block
                               {__LINE__, "Two words: no", false},
                               {__LINE__, "http://example.jp/", false},
                               {__LINE__, "1st: no", false},
                               {__LINE__, "紹介： http://example.jp/", false},
                           });
}

// A prompt is %, $ or # followed by a blank and an ASCII command. A Japanese word after the sign
// fails, as do $ glued to a number and a lone %.
TEST(LineKinds, ShellPrompt) {
  CheckRows(IsShellPrompt, {
                               {__LINE__, "% inc -file mbox", true},
                               {__LINE__, "$ ./configure --prefix=/usr/local", true},
                               {__LINE__, "# make install", true},
                               {__LINE__, "# 設定を読む", false},  // a comment
                               {__LINE__, "$100 です", false},
                               {__LINE__, "% 表紙", false},
                               {__LINE__, "%", false},
                           });
}

// The function returns the leader text itself, with an empty string when there is none. A run of
// ';' shrinks to two and a run of '#' to one. Three dashes give no leader, and '#' or '%' count
// only at the start and followed by a blank.
TEST(LineKinds, CommentLeader) {
  struct LeaderRow {
    int line;
    std::string text;
    std::string expected;
  };
  const LeaderRow rows[] = {
      {__LINE__, ";; rmail-to-mbox", ";;"},
      {__LINE__, ";;", ";;"},
      {__LINE__, ";;;; head", ";;"},
      {__LINE__, "// walk", "//"},
      {__LINE__, "-- 月ごと", "--"},
      {__LINE__, "--- a/x", ""},
      {__LINE__, "# 設定", "#"},
      {__LINE__, "## 見出し", "#"},
      {__LINE__, "#1 の件", ""},
      {__LINE__, "% 表紙", "%"},
      {__LINE__, "50% です", ""},
      {__LINE__, "本文", ""},
  };
  for (const LeaderRow& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(CommentLeader(row.text), row.expected);
  }
}

// A short closing phrase ending in a comma, '!' or '。' passes. The same words at the start of a
// longer sentence fail, and so does a different closing sentence.
TEST(LineKinds, SignOff) {
  CheckRows(IsSignOff, {
                           {__LINE__, "Thanks,", true},
                           {__LINE__, "Best regards,", true},
                           {__LINE__, "Cheers!", true},
                           {__LINE__, "よろしくお願いします。", true},
                           {__LINE__, "Thanks for the fix, it works.", false},
                           {__LINE__, "Best of all, it is fast.", false},
                           {__LINE__, "了解しました。", false},
                       });
}

// Hunk headers and the diff and index keywords count only as whole words, so indexing and
// different fail.
TEST(LineKinds, DiffLine) {
  CheckRows(IsDiffLine, {
                            {__LINE__, "@@ -1,2 +1,2 @@", true},
                            {__LINE__, "diff --git a/x b/x", true},
                            {__LINE__, "index 1234..5678", true},
                            {__LINE__, "indexing", false},
                            {__LINE__, "different", false},
                        });
}

// The rows accept two or more bars, box-drawing characters, or a run of at least three of one rule
// or symbol character. A single bar, trailing dots or '!', the long vowel mark, 〓, only two signs,
// or mixed signs fail.
TEST(LineKinds, TableOrArt) {
  CheckRows(IsTableOrArt, {
                              {__LINE__, "| 名前 | 値 |", true},
                              {__LINE__, "│あ│", true},  // box drawing
                              {__LINE__, "=====", true},
                              {__LINE__, "---", true},
                              {__LINE__, "★★★", true},
                              {__LINE__, "a | b", false},  // one bar
                              {__LINE__, "待って...", false},
                              {__LINE__, "本当!!!", false},
                              {__LINE__, "ーーー", false},  // the long vowel mark in prose
                              {__LINE__, "〓〓〓", false},
                              {__LINE__, "==", false},
                              {__LINE__, "=-=", false},
                          });
}

// Blanks, tabs and the full-width blank are stripped only at the two ends. Inner blanks stay, and
// a line made only of blanks becomes empty.
TEST(LineKinds, TrimBlanks) {
  struct TrimRow {
    int line;
    std::string text;
    std::string expected;
  };
  const TrimRow rows[] = {
      {__LINE__, " \t　本文　 \t", "本文"},
      {__LINE__, "　 　", ""},
      {__LINE__, "a b", "a b"},
      {__LINE__, "", ""},
  };
  for (const TrimRow& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(TrimBlanks(row.text), row.expected);
  }
}

TEST(LineKinds, HeadingAt) {
  struct HeadingRow {
    int line;
    std::string bytes;  // Shift-JIS
    std::size_t pos;
    bool expected;
  };
  // Positions are byte offsets into the Shift-JIS bytes, so 4 falls just after the two double-byte
  // characters of 本文. A heading must start at pos; appearing later in the line is not enough. A
  // lone '-' fails where '--' matches.
  const HeadingRow rows[] = {
      {__LINE__, test::Sj("【見出し】"), 0, true},
      {__LINE__, test::Sj("本文【見出し】"), 4, true},
      {__LINE__, test::Sj("本文【見出し】"), 0, false},
      {__LINE__, "--", 0, true},
      {__LINE__, "-", 0, false},  // the byte past the end is 0x00
      {__LINE__, "a-", 1, false},
      {__LINE__, "", 0, false},
  };
  // The prefixes that match come from the shared helper's table, so these expectations depend on
  // test::Headings.
  const HeadingPrefixTable headings = test::Headings();
  for (const HeadingRow& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(HeadingAt(headings, row.bytes, row.pos), row.expected);
  }
}

}  // namespace
}  // namespace quibel::smart
