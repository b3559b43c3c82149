/*
 * Declares the seven pack builders, one per language, each returning a LanguagePack by value.
 */
#pragma once

#include "text/LanguagePacks.h"

namespace velnora::packs {

LanguagePack arabic();
LanguagePack french();
LanguagePack hindi();
LanguagePack persian();
LanguagePack russian();
LanguagePack spanish();
LanguagePack turkish();

} // namespace velnora::packs
