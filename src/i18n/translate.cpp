#include "i18n/translate.h"

namespace pw::i18n {

// No language file is loaded yet: every text stays English.
QString Translate(const QString& english) { return english; }

}  // namespace pw::i18n
