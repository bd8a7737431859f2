/*
 * Turns a TextError into the window's Japanese message. Each kind has its own template, filled
 * from the error's place (text and line), its raw bytes as hex, the character with its code
 * points, and the encoding's display name. Kind Other passes the error's own message through,
 * decoded as local 8-bit text. When the encoding was detected rather than chosen, a note is added
 * saying how to choose another one.
 */
#include "ui/messages.h"

#include <QStringList>

#include "text/encoding.h"

namespace quibel {
namespace {

// DisplayName gives a string_view, which need not end in NUL, so the size is passed explicitly.
QString EncodingName(Encoding encoding) {
  const std::string_view name = DisplayName(encoding);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Upper-case hexadecimal digits, at least `width` of them.
QString Hex(uint value, int width) {
  // rightJustified pads but never cuts: Hex(0xE9, 2) gives "E9", while Hex(0x1F4E7, 4) gives all
  // five digits, "1F4E7".
  return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// "0x82 0x0D"
QString HexBytes(const std::string& bytes) {
  QStringList parts;
  // Each char is cast to unsigned char so that bytes from 0x80 up are not sign-extended: a byte
  // 0xE9 prints as "0xE9".
  for (char c : bytes) parts << QStringLiteral("0x") + Hex(static_cast<unsigned char>(c), 2);
  return parts.join(u' ');
}

// 「📧」(U+1F4E7)
QString Character(const TextError& error) {
  QStringList codes;
  // One "U+" group per code point, joined by spaces, for characters made of several code points.
  for (char32_t code : error.code_points) codes << QStringLiteral("U+") + Hex(static_cast<uint>(code), 4);
  return QStringLiteral("「%1」(%2)").arg(QString::fromStdString(error.character), codes.join(u' '));
}

// "シグネチャの2行目の"
QString Place(const TextError& error) {
  QString text;
  switch (error.text) {
    case TextError::Text::Signature:
      text = QStringLiteral("シグネチャの");
      break;
    case TextError::Text::DateLine:
      text = QStringLiteral("日付の行の");
      break;
    case TextError::Text::Headings:
      text = QStringLiteral("見出しの先頭文字の");
      break;
    case TextError::Text::Reply:
      break;
  }
  return error.line > 0 ? text + QStringLiteral("%1行目の").arg(error.line) : text;
}

}  // namespace

QString JapaneseReason(const TextError& error) {
  const QString encoding = EncodingName(error.encoding);
  QString reason;
  switch (error.kind) {
    case TextError::Kind::Undecodable:
      reason = QStringLiteral("%1バイト %2 は %3 として読めません").arg(Place(error), HexBytes(error.bytes), encoding);
      break;
    case TextError::Kind::CutCharacter:
      reason = QStringLiteral("%1 の文字の途中（%2）でテキストが終わっています").arg(encoding, HexBytes(error.bytes));
      break;
    case TextError::Kind::Unwritable:
      reason = QStringLiteral("%1文字%2 は %3 で書けません").arg(Place(error), Character(error), encoding);
      break;
    case TextError::Kind::TooManyToCarry:
      reason = QStringLiteral("Shift-JIS にない文字が %1 種類あり、扱える %2 種類を超えています")
                   .arg(error.wanted)
                   .arg(error.room);
      break;
    case TextError::Kind::CodeInUse:
      reason = QStringLiteral("%1外字コード %2 が、別の文字 %3 を表すのに使われています")
                   .arg(Place(error), HexBytes(error.bytes), Character(error));
      break;
    case TextError::Kind::NoConverter:
      reason = QStringLiteral("このシステムでは %1 を変換できません").arg(encoding);
      break;
    case TextError::Kind::Other:
      // Returns at once, so this message never gets the detection note below.
      return QString::fromLocal8Bit(error.message.c_str());
  }
  // Only errors from an encoding guessed from the bytes get this hint.
  if (error.detected) reason += QStringLiteral("（文字コードは自動で判別しました。「文字コード」で選び直せます）");
  return reason;
}

}  // namespace quibel
