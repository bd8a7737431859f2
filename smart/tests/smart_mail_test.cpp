// The structure-keeping mode on the shapes real replies have: each row is a
// piece of a reply as mailers and writers leave it, and the lines a careful
// editor would make of it.
#include <gtest/gtest.h>

#include "smart_test_util.h"

namespace quibel {
namespace {

using test::Case;
using test::Format;
using test::Lines;

void Check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) test::Check(c);
}

constexpr FormatOptions k40{.LineLimit = 40};
constexpr FormatOptions kParagraph40{.AutoParagraph = true, .LineLimit = 40};

// A URL never touches a character it did not touch in the source.
TEST(SmartMail, UrlsKeepTheirNeighbours) {
  Check({
      // A line that ends in a URL keeps its break: the next word would
      // become part of the link.
      {__LINE__,
       {"> 紹介： http://example.jp/a/b", "> 本家： http://example.jp/c/", "> 同じ資料です。"},
       k40,
       {">紹介： http://example.jp/a/b", ">本家： http://example.jp/c/", ">同じ資料です。"}},
      // ... blanks after the URL too (the run once never ended where the
      // text did).
      {__LINE__,
       {"> 紹介： http://example.jp/a/b   ", "> 同じ資料です。"},
       k40,
       {">紹介： http://example.jp/a/b", ">同じ資料です。"}},
      {__LINE__, {"> 紹介 http://   ", ">x"}, FormatOptions{.Unwrap = true, .LineLimit = 58}, {">紹介 http://", ">x"}},
      // A URL that starts a line which goes on is text: it joins the line
      // before with a blank and keeps what follows it.
      {__LINE__,
       {"> 詳しくは", "> http://example.jp/x/)で、見てください。", "> 続きの文です。"},
       kParagraph40,
       {">  詳しくは http://example.jp/x/)で、見", ">てください。続きの文です。"}},
      // Japanese before a URL at a join: a blank, never glued.
      {__LINE__,
       {"資料は", "http://example.jp/doc/ にあります。"},
       k40,
       {"資料は http://example.jp/doc/ にあり", "ます。"}},
  });
}

// Code is a block, kept line for line and never cut at any limit.
TEST(SmartMail, CodeBlocks) {
  Check({
      // Comment leaders in a row, a Lisp form with its doc string.
      {__LINE__,
       {";;", ";; rmail-to-mbox", ";;\tK.Yasuda", "(defun f (x)", "  \"Return X twice, which is a long doc string",
        "  that goes on.\"", "  (* 2 x))", "これで動きます。"},
       k40,
       {";;", ";; rmail-to-mbox", ";;\tK.Yasuda", "(defun f (x)", "  \"Return X twice, which is a long doc string",
        "  that goes on.\"", "  (* 2 x))", "これで動きます。"}},
      // A shell prompt inside a sentence: the command stands alone and the
      // sentence goes on after it, without a paragraph indent.
      {__LINE__,
       {"あとはこのファイルを", "% inc -file mbox", "などとして変換します。"},
       kParagraph40,
       {"  あとはこのファイルを", "% inc -file mbox", "などとして変換します。"}},
      // A command without a prompt between Japanese sentences of a quote.
      {__LINE__,
       {"> 先に消してください。", "> rm -rf build", "> そのあとで make します。"},
       k40,
       {">先に消してください。", ">rm -rf build", ">そのあとで make します。"}},
      // Code indented by two blanks, longer than a limit of 20.
      {__LINE__,
       {"設定です。", "  port = 8080", "  root = /var/www/htdocs", "以上。"},
       {.LineLimit = 20},
       {"設定です。", "  port = 8080", "  root = /var/www/htdocs", "以上。"}},
      // A quoted unified diff: context lines are part of the hunk.
      {__LINE__,
       {"> @@ -1,3 +1,3 @@", ">  int main(void) { return some_function_with_a_long_name(argc, argv); }", "> -old",
        "> +new", "> 直しました。"},
       {.LineLimit = 60},
       {">@@ -1,3 +1,3 @@", "> int main(void) { return some_function_with_a_long_name(argc, argv); }", ">-old", ">+new",
        ">直しました。"}},
      // C after comment lines: the code goes on; prose after it is prose.
      {__LINE__,
       {"// count the live ones", "// (dead ones keep their slot)", "for (i = 0; i < n; i++) count++;",
        "It is quadratic only when the table is", "rehashed."},
       {.LineLimit = 30},
       {"// count the live ones", "// (dead ones keep their slot)", "for (i = 0; i < n; i++) count++;",
        "It is quadratic only when the", "table is rehashed."}},
  });
}

// Attributions over one or two lines never count as quote depth.
TEST(SmartMail, Attributions) {
  Check({
      {__LINE__,
       {">>>>> On 12 Jan 93 10:00:01 GMT,", "\tfoo@example.jp (Foo) said:", "", "> 引用です。", "", "返事です。"},
       {.AddMarker = true, .LineLimit = 40},
       {"> >>>>> On 12 Jan 93 10:00:01 GMT,", "> \tfoo@example.jp (Foo) said:", "", ">>引用です。", "",
        "> 返事です。"}},
      {__LINE__,
       {"Taro wrote::", "> 引用です。", "返事です。"},
       {.AddMarker = true, .LineLimit = 40},
       {"> Taro wrote::", ">>引用です。", "> 返事です。"}},
      // "On … <address>⏎wrote:": both lines kept, neither joined to text.
      {__LINE__,
       {"On Mon, Feb 3, 2020 Lee <lee@example.com>", "wrote:", "> Numbers?", "Attached."},
       {.LineLimit = 40},
       {" On Mon, Feb 3, 2020 Lee <lee@example.com>", " wrote:", ">Numbers?", " Attached."}},
  });
}

// List items are re-wrapped under their text and end where the list ends.
TEST(SmartMail, ListItems) {
  Check({
      // An unindented line that is no item ends the list, and goes on the
      // sentence the list interrupted.
      {__LINE__,
       {"手順は", "* 第一の項目", "* 第二の項目", "となってます。"},
       kParagraph40,
       {"  手順は", "* 第一の項目", "* 第二の項目", "となってます。"}},
      // A long item is cut under its text.
      {__LINE__,
       {"・新しいサーバーに移したあとで、古いサーバーに残っている転送設定がすべて外れているか確かめてください。",
        "・夜間の処理を確認してください。"},
       k40,
       {"・新しいサーバーに移したあとで、古いサー", "  バーに残っている転送設定がすべて外れて",
        "  いるか確かめてください。", "・夜間の処理を確認してください。"}},
      // Continuation lines join their item.
      {__LINE__,
       {"1. 起動が遅い。特に初回の起動で", "   ディスクを全部読んでいるように見えます。", "2. 文字が小さい。"},
       k40,
       {"1. 起動が遅い。特に初回の起動でディスク", "   を全部読んでいるように見えます。", "2. 文字が小さい。"}},
      {__LINE__,
       {"- update the changelog and the version", "  number", "- tag the release"},
       {.LineLimit = 30},
       {"- update the changelog and the", "  version number", "- tag the release"}},
  });
}

// Any run of header fields is a header block, folded lines included.
TEST(SmartMail, HeaderBlocks) {
  Check({
      {__LINE__,
       {"From: Ito <ito@example.jp>", "Distribution: fj",
        "In-reply-to: ito@example.jp's message of 10 Oct 2000 12:34:56 +0900", "Received: from a.example.jp",
        "\tby b.example.jp", "", "本文です。"},
       kParagraph40,
       {"From: Ito <ito@example.jp>", "Distribution: fj",
        "In-reply-to: ito@example.jp's message of 10 Oct 2000 12:34:56 +0900", "Received: from a.example.jp",
        "\tby b.example.jp", "", "  本文です。"}},
      // One field of an unknown name alone is prose.
      {__LINE__, {"Note: this is", "prose."}, k40, {"Note: this is prose."}},
  });
}

// Text after a kept line opens no paragraph when the kept line interrupted
// a sentence; it does when the sentence had ended.
TEST(SmartMail, SentencesGoOnAfterKeptLines) {
  Check({
      {__LINE__,
       {"たぶん、アーカイブは", "http://example.jp/hack.html", "になってる(はず)。"},
       kParagraph40,
       {"  たぶん、アーカイブは", "http://example.jp/hack.html", "になってる(はず)。"}},
      {__LINE__,
       {"次のとおりです。", "http://example.jp/hack.html", "別の話です。"},
       kParagraph40,
       {"  次のとおりです。", "http://example.jp/hack.html", "  別の話です。"}},
  });
}

// A line break that was the only separator stays a separator.
TEST(SmartMail, BreaksThatSeparated) {
  Check({
      {__LINE__, {"No.60 2000/08/18", "電子メールの引用文"}, k40, {"No.60 2000/08/18 電子メールの引用文"}},
      {__LINE__,
       {"require 'cgi/modern_params'", "したら動きました。"},
       {.LineLimit = 50},
       {"require 'cgi/modern_params' したら動きました。"}},
      // A blank that ended a joined line stays one blank.
      {__LINE__, {"see (1) ", "以下"}, k40, {"see (1) 以下"}},
      // Sign-offs keep the name under them.
      {__LINE__, {"Thanks,", "Akiyoshi"}, k40, {"Thanks,", "Akiyoshi"}},
      {__LINE__, {"Best regards,", "Tom"}, kParagraph40, {"Best regards,", "Tom"}},
      {__LINE__,
       {"了解しました。", "よろしくお願いします。", "中村"},
       k40,
       {"了解しました。", "よろしくお願いします。", "中村"}},
      // A short line that ends a thought without punctuation keeps its break.
      {__LINE__,
       {"名前は最初から決めておいたほうがいい", "という気もします",
        "最初から「log」って名前にしておけば、あとで困らない。"},
       {.LineLimit = 60},
       {"名前は最初から決めておいたほうがいいという気もします",
        "最初から「log」って名前にしておけば、あとで困らない。"}},
      // Lines of one width were wrapped, not broken by hand: joined.
      {__LINE__, {"今日は会議があります", "明日は休みです。"}, k40, {"今日は会議があります明日は休みです。"}},
  });
}

// The last line of a paragraph holds at least three characters.
TEST(SmartMail, NoLoneLastCharacters) {
  Check({
      {__LINE__, {"あいうえおかきくけこさしす。"}, {.LineLimit = 20}, {"あいうえおかきくけこ", "さしす。"}},
      {__LINE__, {"あいうえおかきくけこさ。"}, {.LineLimit = 20}, {"あいうえおかきくけ", "こさ。"}},
      {__LINE__, {"> 先日の件、よろしくお願いします。"}, {.LineLimit = 32}, {">先日の件、よろしくお願いし", ">ます。"}},
  });
}

// Kinsoku covers ASCII closing brackets; the fallback cut stays outside words.
TEST(SmartMail, Kinsoku) {
  Check({
      {__LINE__, {"あいうえおかきくけ(はず)"}, {.LineLimit = 20}, {"あいうえおかきくけ", "(はず)"}},
      {__LINE__, {"あいうえおかきくけこはず)です"}, {.LineLimit = 24}, {"あいうえおかきくけこは", "ず)です"}},
      // Quotation marks stay with the word they open (no break on either side of one).
      {__LINE__, {"あいうえおかきくけ“引用”です"}, {.LineLimit = 20}, {"あいうえおかきく", "け“引用”です"}},
      // Where no break is allowed and one must be made, never before ')'.
      {__LINE__, {"αβγδεζηθικ)λμνξ"}, {.LineLimit = 20}, {"αβγδεζηθι", "κ)λμνξ"}},
      // A word of letters wider than the line is cut at the limit.
      {__LINE__, {"αβγδεζηθικλμνξοπρστ"}, {.LineLimit = 20}, {"αβγδεζηθικ", "λμνξοπρστ"}},
  });
}

// format=flowed: a line that ends in one blank is a soft break.
TEST(SmartMail, FormatFlowed) {
  Check({
      {__LINE__,
       {"> I tried the new build and it starts fine on all of ", ">   them, but one is slow.", "> Next."},
       {.AutoParagraph = true, .LineLimit = 40},
       {">  I tried the new build and it starts", ">fine on all of them, but one is slow.", ">  Next."}},
      // Between two Japanese characters the blank of the soft break goes.
      {__LINE__, {"日本語の流れる文で ", "す。"}, k40, {"日本語の流れる文です。"}},
  });
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

// A list item's hanging indent that would leave less than half a line is
// dropped: each further line would repeat it for a character or two, and a
// deep one would multiply the output (found by the fuzz target).
TEST(SmartItems, AHangThatLeavesLessThanHalfALineIsDropped) {
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 19; ++i) s += "　";
    return s;
  }();
  const std::string cliffs = [] {
    std::string s;
    for (int i = 0; i < 18; ++i) s += "崖";
    return s;
  }();
  test::Check({__LINE__,
               {deep + "・　　　　　　" + cliffs},
               FormatOptions{.LineLimit = 46},
               {deep + "・　　　　　　崖", cliffs.substr(3)}});
  // A hang that leaves room is kept.
  test::Check({__LINE__,
               {"・　" + cliffs + cliffs},
               FormatOptions{.LineLimit = 46},
               {"・　" + cliffs + "崖崖崖", "    " + cliffs.substr(0, 15 * 3)}});
}

}  // namespace
}  // namespace quibel
