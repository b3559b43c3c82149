#pragma once

#include <QString>

namespace velnora {

// Whether the application of this window class drops typed characters above U+FFFF. KDE's text
// editor component keeps only the printable UTF-16 units of a key's text, and neither half of a
// surrogate pair is one, so "a🎉b" typed into KWrite arrives as "ab"; such characters are pasted
// there instead (KTextEditorWindowClasses.cpp).
bool dropsTypedAstralCharacters(const QString& windowClass);

} // namespace velnora
