#pragma once

#include <QString>

// Text a server wrote, made safe to show on a screen or a terminal.
namespace velnora::ServerText {

// The longest server text shown, in UTF-16 units, the closing ellipsis included.
constexpr qsizetype maxShown = 500;

// Without control characters (terminal escapes among them; line feeds stay) and without
// bidirectional overrides; cut at `maxShown` with an ellipsis.
QString shown(const QString& text);

// Without control characters other than line feed and tab; nothing else changes.
QString withoutControls(const QString& text);

// Without bidirectional embeddings, overrides and isolates, which can make text read as
// something else (a file name, say); the zero-width joiners that scripts and emoji need stay.
QString withoutBidiControls(const QString& text);

} // namespace velnora::ServerText
