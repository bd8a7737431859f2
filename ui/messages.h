// The libraries' reasons in the window's words: wholly Japanese, naming the
// line, the character and the encoding.
#pragma once

#include <QString>

#include "text/engine_text.h"

namespace quibel {

// Why a text could not be read, converted or written.
QString JapaneseReason(const TextError& error);

}  // namespace quibel
