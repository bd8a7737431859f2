#include "smart/line_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "smart_test_util.h"

namespace quibel::smart {
namespace {

struct Row {
  int line;
  std::string text;  // UTF-8, trimmed as the formatter passes it
  bool expected;
};

void CheckRows(bool (*classify)(std::string_view), std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(classify(row.text), row.expected) << row.text;
  }
}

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
                        });
}

TEST(LineKinds, UrlOnly) {
  CheckRows(IsUrlOnly, {
                           {__LINE__, "https://example.com/a/b", true},
                           {__LINE__, "<http://example.com>", true},
                           {__LINE__, "www.example.jp", true},
                           {__LINE__, "mailto:taro@example.jp", true},
                           {__LINE__, "https://example.com を参照", false},
                           {__LINE__, "詳細は https://example.com", false},
                           {__LINE__, "example.com", false},
                       });
}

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

TEST(LineKinds, Attribution) {
  CheckRows(IsAttribution, {
                               {__LINE__, "On Mon, Hanako wrote:", true},
                               {__LINE__, "Taro said:", true},
                               {__LINE__, "山田さんは書きました：", true},
                               {__LINE__, "山田さんのメッセージ:", true},
                               {__LINE__, "He wrote: something", false},
                               {__LINE__, "書きました。", false},
                           });
}

TEST(LineKinds, DiffLine) {
  CheckRows(IsDiffLine, {
                            {__LINE__, "@@ -1,2 +1,2 @@", true},
                            {__LINE__, "diff --git a/x b/x", true},
                            {__LINE__, "index 1234..5678", true},
                            {__LINE__, "indexing", false},
                            {__LINE__, "different", false},
                        });
}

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
  const HeadingRow rows[] = {
      {__LINE__, test::Sj("【見出し】"), 0, true},
      {__LINE__, test::Sj("本文【見出し】"), 4, true},
      {__LINE__, test::Sj("本文【見出し】"), 0, false},
      {__LINE__, "--", 0, true},
      {__LINE__, "-", 0, false},  // the byte past the end is 0x00
      {__LINE__, "a-", 1, false},
      {__LINE__, "", 0, false},
  };
  const HeadingPrefixTable headings = test::Headings();
  for (const HeadingRow& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(HeadingAt(headings, row.bytes, row.pos), row.expected);
  }
}

}  // namespace
}  // namespace quibel::smart
